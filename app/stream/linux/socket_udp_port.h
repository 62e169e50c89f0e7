#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>
#include <deque>
#include <memory>

#include "app/stream/udp_port.h"
#include "app/util/clock.h"

namespace qv {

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
