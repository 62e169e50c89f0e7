#include "app/connection/control_connection.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <algorithm>

#include "app/connection/linux/socket_options.h"
#include "protocol/aead.h"
#include "protocol/frame_codec.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"

namespace qv {

ControlConnection::ControlConnection(QtOwned<QTcpSocket> socket,
                                     std::shared_ptr<FrameStream> stream, QString deviceId,
                                     ByteSpan sendKey, ByteSpan receiveKey)
    : socket_(std::move(socket)),
      stream_(std::move(stream)),
      peerAddress_(socket_->peerAddress()),
      sendCipher_(sendKey),
      receiveCipher_(receiveKey),
      deviceId_(std::move(deviceId)) {
    // Let the socket report room only while little is still unsent, so video
    // backs up in the bulk queue (where it can be skipped) rather than in the
    // kernel's buffer, where seconds of it would delay everything behind it.
    limitUnsentBytes(socket_->socketDescriptor(), kUnsentLimit);
    connect(socket_.get(), &QTcpSocket::bytesWritten, this, &ControlConnection::writeProgress);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &ControlConnection::writeProgress);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &ControlConnection::writeProgress);
}

ControlConnection::~ControlConnection() {
    if (socket_)
        socket_->abort();
}

void ControlConnection::send(std::uint8_t type, ByteSpan payload) {
    if (closed_)
        return;
    send(type, SharedBytes(Bytes(payload.begin(), payload.end())));
}

void ControlConnection::send(std::uint8_t type, SharedBytes payload) {
    if (closed_)
        return;
    (type == msg::kVideoPacket ? bulkQueue_ : normalQueue_)
        .push_back(Outgoing{type, std::move(payload)});
    if (!pumping_)
        pump();
}

void ControlConnection::dropQueued(std::initializer_list<std::uint8_t> types) {
    auto listed = [types](const Outgoing& m) {
        return std::find(types.begin(), types.end(), m.type) != types.end();
    };
    std::erase_if(normalQueue_, listed);
    std::erase_if(bulkQueue_, listed);
}

QCoro::Task<> ControlConnection::pump() {
    auto self = shared_from_this();
    pumping_ = true;
    while (!closed_ && (!normalQueue_.empty() || !bulkQueue_.empty())) {
        // Control replies overtake video waiting in the bulk queue.
        const bool bulk = normalQueue_.empty();
        std::deque<Outgoing>& queue = bulk ? bulkQueue_ : normalQueue_;
        const Outgoing message = std::move(queue.front());
        queue.pop_front();

        const std::size_t sealedSize = 1 + message.payload.size() + kAeadTagSize;
        Bytes frame;
        frame.reserve(kFrameHeaderSize + sealedSize);
        appendFrameHeader(frame, static_cast<std::uint32_t>(sealedSize));
        frame.resize(kFrameHeaderSize + sealedSize);
        sendCipher_.sealInto(ByteSpan(&message.type, 1), message.payload.span(),
                             std::span(frame).subspan(kFrameHeaderSize));
        const qint64 written =
            socket_->write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
        if (written != qint64(frame.size()))
            break;

        // Video waits for the socket to drain so it cannot pile up in the
        // socket's buffer behind which control replies would be stuck.
        while (bulk && !closed_ && socket_->bytesToWrite() > 0 &&
               socket_->state() == QAbstractSocket::ConnectedState) {
            co_await qCoro(this, &ControlConnection::writeProgress);
        }
        if (bulk && socket_->state() != QAbstractSocket::ConnectedState)
            break;
    }
    pumping_ = false;
}

QCoro::Task<ControlMessage> ControlConnection::readMessage(std::chrono::milliseconds timeout) {
    auto self = shared_from_this();
    SharedBytes frame = co_await stream_->read(timeout);
    SharedBytes plain(receiveCipher_.open(frame.span()));
    if (plain.empty())
        throw ProtocolError("empty message");
    co_return ControlMessage{plain[0], plain.sub(1, plain.size() - 1)};
}

void ControlConnection::startReceiving() {
    if (receiving_)
        return;
    receiving_ = true;
    receiveLoop();
}

QCoro::Task<> ControlConnection::receiveLoop() {
    auto self = shared_from_this();
    try {
        while (!closed_) {
            SharedBytes frame = co_await stream_->read();
            SharedBytes plain(receiveCipher_.open(frame.span()));
            if (plain.empty())
                continue;
            if (plain[0] == msg::kPing) {
                send(msg::kPong);
                continue;
            }
            deliver(ControlMessage{plain[0], plain.sub(1, plain.size() - 1)});
        }
    } catch (const std::exception&) {
        // End of data, an oversized frame or a forged message: the connection ends.
    }
    close();
}

void ControlConnection::deliver(ControlMessage message) {
    if (incomingClosed_)
        return;
    if (onMessage_) {
        onMessage_(message);
    } else {
        incoming_.push_back(std::move(message));
    }
}

void ControlConnection::subscribe(MessageHandler onMessage, EndHandler onEnd) {
    auto self = shared_from_this();
    onMessage_ = std::move(onMessage);
    onEnd_ = std::move(onEnd);
    while (!incoming_.empty() && onMessage_) {
        ControlMessage message = std::move(incoming_.front());
        incoming_.pop_front();
        onMessage_(message);
    }
    if (incomingClosed_ && !endReported_ && onEnd_) {
        endReported_ = true;
        onEnd_();
    }
}

void ControlConnection::closeIncoming() {
    if (incomingClosed_)
        return;
    incomingClosed_ = true;
    incoming_.clear();
    if (onEnd_ && !endReported_) {
        endReported_ = true;
        onEnd_();
    }
}

void ControlConnection::close() {
    if (closed_)
        return;
    auto self = shared_from_this();
    closed_ = true;
    normalQueue_.clear();
    bulkQueue_.clear();
    if (socket_->bytesToWrite() > 0) {
        socket_->abort();
    } else {
        socket_->close();
    }
    stream_->end();
    emit writeProgress();
    closeIncoming();
}

QCoro::Task<> ControlConnection::closeWithNotice() {
    if (closed_)
        co_return;
    auto self = shared_from_this();
    normalQueue_.clear();
    bulkQueue_.clear();
    send(msg::kHostDisconnect);

    using Clock = std::chrono::steady_clock;
    const auto drainDeadline = Clock::now() + kNoticeDrainLimit;
    while (pumping_ && !closed_ && Clock::now() < drainDeadline) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    const auto flushDeadline = Clock::now() + kNoticeFlushLimit;
    socket_->flush();
    while (!closed_ && socket_->bytesToWrite() > 0 && Clock::now() < flushDeadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(flushDeadline - Clock::now());
        co_await qCoro(this, &ControlConnection::writeProgress, left);
    }
    close();
}

}  // namespace qv
