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

#include "app/discovery/advertisement.h"
#include "app/host/admission_control.h"
#include "app/host/control_connection.h"
#include "app/host/handshake.h"
#include "app/trust/approval_broker.h"
#include "app/trust/pairing_guard.h"
#include "app/util/clock.h"

namespace qv {

class DeviceStore;
class Preferences;

struct HostPorts {
    static constexpr quint16 kDefaultTcp = 47800;
    static constexpr quint16 kDefaultUdp = 47801;

    quint16 tcp = kDefaultTcp;
    quint16 udp = kDefaultUdp;

    // The defaults, overridden by the settings "host.port.tcp" / "host.port.udp"
    // and those by QUORLAVEN_TCP_PORT / QUORLAVEN_UDP_PORT, so that a second
    // host (or a test) can run beside the first.
    static HostPorts configured(const Preferences& preferences);
};

// The application's central object: the listener, admission of new sockets,
// the handshakes, and the set of established connections. Observers connect
// to `changed` and re-read the state.
class HostServer : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<void(ControlConnection&, const ControlMessage&)>;

    explicit HostServer(HostPorts ports, const Clock& clock, QObject* parent = nullptr);
    ~HostServer() override;

    QCoro::Task<> start();
    void setHostingEnabled(bool enabled);

    bool isRunning() const { return listener_ != nullptr; }
    bool hostingEnabled() const { return hostingEnabled_; }
    const std::optional<QString>& startError() const { return startError_; }
    const std::optional<QString>& advertiseError() const { return advertiseError_; }
    bool advertisingBlocked() const { return advertisingBlocked_; }
    quint16 tcpPort() const;
    // The ports as configured (tcpPort() is the one actually bound).
    const HostPorts& ports() const { return ports_; }
    const std::vector<std::shared_ptr<ControlConnection>>& connections() const {
        return connections_;
    }
    const AdmissionControl& admission() const { return admission_; }

    // Pairing throttle and the request waiting for the user.
    PairingGuard& pairingGuard() { return pairingGuard_; }
    ApprovalBroker& approvals() { return approvals_; }
    bool pairingPaused() const { return pairingGuard_.paused(); }
    const std::optional<PairingApproval>& pendingApproval() const { return approvals_.pending(); }
    // Starts the timer that tells observers when a pause has run out.
    void pairingPauseStarted();
    // Why the last allowed pairing could not be completed; cleared by the next success.
    const std::optional<QString>& pairingProblem() const { return pairingProblem_; }
    void pairingFailed(QString problem);
    void pairingCompleted();

    // Established connections are checked against the store once more, so a
    // device unpaired during its handshake does not stay connected.
    void setDeviceStore(DeviceStore* devices) { devices_ = devices; }

    // Forgets the device, then closes its connections without a notice.
    QCoro::Task<> unpairDevice(QString deviceId);

    // Closes every connection of the device after telling it so; it stays paired.
    QCoro::Task<> disconnectDevice(QString deviceId);

    void setHandshakeBranch(HandshakeKind kind, std::shared_ptr<HandshakeBranch> branch);
    void setMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }
    // Describes the service to advertise (from a fresh identity each time);
    // without it the host is not advertised.
    void setServiceSource(std::function<ServiceDescription()> source) {
        serviceSource_ = std::move(source);
    }
    // Tries the advertisement again after the daemon refused it.
    void readvertise();
    bool isAdvertised() const { return advertisement_ != nullptr; }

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
    bool stillPaired(const QString& deviceId);
    void connectionEnded(ControlConnection* connection);
    void stopAfterFailedStart();
    void startAdvertising();
    void stopAdvertising();

    HostPorts ports_;
    const Clock& clock_;
    std::unique_ptr<QTcpServer> listener_;
    std::vector<std::shared_ptr<ControlConnection>> connections_;
    bool hostingEnabled_ = false;
    std::optional<QString> startError_;
    std::optional<QString> advertiseError_;
    bool advertisingBlocked_ = false;
    std::optional<QString> pairingProblem_;

    AdmissionControl admission_;
    HandshakeId nextHandshakeId_ = 1;
    std::map<HandshakeId, QTcpSocket*> handshakeSockets_;
    std::map<HandshakeKind, std::shared_ptr<HandshakeBranch>> branches_;
    MessageHandler messageHandler_;
    std::function<Json()> hostInfo_;
    std::chrono::milliseconds infoTimeout_ = ControlConnection::kInfoTimeout;
    std::function<ServiceDescription()> serviceSource_;
    std::unique_ptr<Advertisement> advertisement_;
    PairingGuard pairingGuard_;
    ApprovalBroker approvals_;
    QTimer pauseTimer_;
    DeviceStore* devices_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
