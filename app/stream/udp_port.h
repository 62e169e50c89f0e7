#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>
#include <deque>
#include <functional>
#include <memory>

#include "app/native/capture_binding.h"
#include "app/util/clock.h"
#include "protocol/bytes.h"

namespace qv {

// One place the host sends and receives media datagrams through.
class UdpPort {
public:
    // Every datagram that arrives, with its sender and the port it came in on.
    using Receiver = std::function<void(ByteSpan datagram, const QHostAddress& address,
                                        quint16 port, UdpPort& via)>;

    virtual ~UdpPort() = default;
    virtual void send(ByteSpan datagram, const QHostAddress& address, quint16 port) = 0;
    // Datagrams accepted but not yet on the network.
    virtual int queued() const = 0;

    // How often the network refused more (reset by the diagnostics line).
    int busy() const { return busy_; }
    void resetBusy() { busy_ = 0; }

protected:
    int busy_ = 0;
};

// The host core library's endpoint: it queues and sends on its own threads.
class LibraryUdpPort final : public UdpPort {
public:
    static constexpr std::size_t kMaxDatagram = 65536;

    // Nothing when the library cannot open the port.
    static std::unique_ptr<LibraryUdpPort> open(CaptureBinding& core, quint16 port,
                                                Receiver receiver);
    ~LibraryUdpPort() override;

    void send(ByteSpan datagram, const QHostAddress& address, quint16 port) override;
    int queued() const override { return core_.udpQueued(); }

private:
    explicit LibraryUdpPort(CaptureBinding& core) : core_(core) {}

    CaptureBinding& core_;
};

// A socket of the application's own, for hosts without the library's
// endpoint. What the socket cannot take at once waits in a bounded queue that
// is retried when the socket can write again, or after a short pause.
class SocketUdpPort final : public QObject, public UdpPort {
    Q_OBJECT
public:
    static constexpr std::size_t kQueueLimit = 1400;
    static constexpr std::chrono::milliseconds kRetry{20};
    static constexpr std::chrono::milliseconds kBlockedPatience{19};

    // Nothing when the address cannot be bound.
    static std::unique_ptr<SocketUdpPort> open(const QHostAddress& any, quint16 port,
                                               const Clock& clock, Receiver receiver);

    void send(ByteSpan datagram, const QHostAddress& address, quint16 port) override;
    int queued() const override { return int(queue_.size()); }

private:
    struct Entry {
        Bytes datagram;
        QHostAddress address;
        quint16 port;
    };

    SocketUdpPort(const Clock& clock, Receiver receiver);
    void readPending();
    void flush();
    void blocked();

    const Clock& clock_;
    Receiver receiver_;
    QUdpSocket socket_;
    std::unique_ptr<QSocketNotifier> writable_;
    QTimer retry_;
    std::deque<Entry> queue_;
    bool blocked_ = false;
    Clock::TimePoint blockedSince_{};
};

}  // namespace qv
