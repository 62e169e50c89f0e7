#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>

#include "app/connection/frame_stream.h"
#include "app/util/delete_later.h"
#include "protocol/channel_cipher.h"
#include "protocol/control_message.h"
#include "protocol/json_util.h"

namespace qv {

// One device's established, encrypted connection: two send queues drained by
// a single pump (so the send counter is consumed in wire order) and a receive
// loop that answers pings itself and hands everything else to one listener.
class ControlConnection : public QObject, public std::enable_shared_from_this<ControlConnection> {
    Q_OBJECT
public:
    using MessageHandler = std::function<void(const ControlMessage&)>;
    using EndHandler = std::function<void()>;

    static constexpr std::chrono::seconds kInfoTimeout{10};
    static constexpr std::chrono::seconds kNoticeDrainLimit{1};
    static constexpr std::chrono::seconds kNoticeFlushLimit{1};
    static constexpr int kUnsentLimit = 128 * 1024;

    ControlConnection(QtOwned<QTcpSocket> socket, std::shared_ptr<FrameStream> stream,
                      QString deviceId, ByteSpan sendKey, ByteSpan receiveKey);
    ~ControlConnection() override;

    const QString& deviceId() const { return deviceId_; }
    const Json& deviceInfo() const { return deviceInfo_; }
    void setDeviceInfo(Json info) { deviceInfo_ = std::move(info); }
    QHostAddress peerAddress() const { return peerAddress_; }
    FrameStream& frames() { return *stream_; }

    bool isClosed() const { return closed_; }
    bool isPumping() const { return pumping_; }
    // Video messages waiting to be sealed and written.
    std::size_t bulkQueued() const { return bulkQueue_.size(); }

    // Queues a message; never fails, and drops it once the connection is closed.
    void send(std::uint8_t type, ByteSpan payload = {});
    // The same without copying the payload: the queue shares it until sealed.
    void send(std::uint8_t type, SharedBytes payload);

    // Removes queued, not yet sealed messages of these types.
    void dropQueued(std::initializer_list<std::uint8_t> types);

    // Reads and opens one message before the receive loop runs (the information exchange).
    QCoro::Task<ControlMessage> readMessage(std::chrono::milliseconds timeout);

    void startReceiving();

    // The one listener of incoming messages. Messages that arrived earlier are
    // handed over now; `onEnd` runs once when the connection's messages end.
    void subscribe(MessageHandler onMessage, EndHandler onEnd);

    // Plain close: no notice, the socket goes at once.
    void close();

    // Tells the device the host is closing, gives the notice a moment to leave, then closes.
    QCoro::Task<> closeWithNotice();

signals:
    void writeProgress();

private:
    QCoro::Task<> pump();
    QCoro::Task<> receiveLoop();
    void deliver(ControlMessage message);
    void closeIncoming();

    QtOwned<QTcpSocket> socket_;
    std::shared_ptr<FrameStream> stream_;
    QHostAddress peerAddress_;
    ChannelCipher sendCipher_;
    ChannelCipher receiveCipher_;
    QString deviceId_;
    Json deviceInfo_;

    struct Outgoing {
        std::uint8_t type;
        SharedBytes payload;
    };
    std::deque<Outgoing> normalQueue_;
    std::deque<Outgoing> bulkQueue_;
    bool pumping_ = false;
    bool closed_ = false;
    bool receiving_ = false;

    std::deque<ControlMessage> incoming_;
    bool incomingClosed_ = false;
    bool endReported_ = false;
    MessageHandler onMessage_;
    EndHandler onEnd_;
};

}  // namespace qv
