#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/connection/admission_control.h"
#include "app/connection/burst_trim.h"
#include "app/connection/control_connection.h"
#include "app/connection/handshake.h"
#include "app/settings/host_ports.h"
#include "app/util/clock.h"

namespace qv {

// The listener, admission of new sockets, the handshakes, and the set of
// established connections. Observers connect to `changed` and re-read the
// state. Pairing, advertising and the paired devices are other objects'; the
// application wires them in through the hooks below.
class HostServer : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<void(ControlConnection&, const ControlMessage&)>;
    // Decides whether a connection that finished its handshake may stay.
    using EstablishedCheck = std::function<bool(ControlConnection&)>;

    explicit HostServer(HostPorts ports, const Clock& clock, QObject* parent = nullptr);
    ~HostServer() override;

    QCoro::Task<> start();
    void setHostingEnabled(bool enabled);

    bool isRunning() const { return listener_ != nullptr; }
    bool hostingEnabled() const { return hostingEnabled_; }
    const std::optional<QString>& startError() const { return startError_; }
    // An error that hosting met after it started (the advertisement's, say).
    void setStartError(QString error);
    quint16 tcpPort() const;
    // The ports as configured (tcpPort() is the one actually bound).
    const HostPorts& ports() const { return ports_; }
    const std::vector<std::shared_ptr<ControlConnection>>& connections() const {
        return connections_;
    }
    const AdmissionControl& admission() const { return admission_; }

    // Checked once more when a handshake ends, so a device unpaired during
    // its handshake does not stay connected.
    void setEstablishedCheck(EstablishedCheck check) { establishedCheck_ = std::move(check); }

    // Whether the device has an established connection now.
    bool isConnected(const QString& deviceId) const;
    // Closes every connection of the device without a notice.
    void closeDevice(const QString& deviceId);

    // Closes every connection of the device after telling it so; it stays paired.
    QCoro::Task<> disconnectDevice(QString deviceId);

    void setHandshakeBranch(HandshakeKind kind, std::shared_ptr<HandshakeBranch> branch);
    void setMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }
    // How long a device may take to answer HostInfo (shortened by tests).
    void setInfoTimeout(std::chrono::milliseconds timeout) { infoTimeout_ = timeout; }

    // Builds the HostInfo each new session opens with.
    void setHostInfoSource(std::function<Json()> source) { hostInfo_ = std::move(source); }

signals:
    void changed();
    // An established connection ended; it is still valid during the call.
    void connectionClosed(ControlConnection& connection);

private:
    void acceptPending();
    QCoro::Task<> admit(QtOwned<QTcpSocket> socket);
    QCoro::Task<std::shared_ptr<ControlConnection>> handshake(HandshakeContext& context);
    void establish(std::shared_ptr<ControlConnection> connection);
    void connectionEnded(ControlConnection* connection);
    void stopAfterFailedStart();

    HostPorts ports_;
    const Clock& clock_;
    BurstTrim burstTrim_;
    // Looks for the end of a burst while attempts are being counted.
    QTimer burstCheck_;
    std::unique_ptr<QTcpServer> listener_;
    std::vector<std::shared_ptr<ControlConnection>> connections_;
    bool hostingEnabled_ = false;
    std::optional<QString> startError_;

    AdmissionControl admission_;
    HandshakeId nextHandshakeId_ = 1;
    std::map<HandshakeId, QTcpSocket*> handshakeSockets_;
    std::map<HandshakeKind, std::shared_ptr<HandshakeBranch>> branches_;
    MessageHandler messageHandler_;
    std::function<Json()> hostInfo_;
    std::chrono::milliseconds infoTimeout_ = ControlConnection::kInfoTimeout;
    EstablishedCheck establishedCheck_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
