#include "app/connection/frame_stream.h"

#include <QCoroSignal>

#include "protocol/protocol_error.h"

namespace qv {

FrameStream::FrameStream(QTcpSocket* socket, QObject* parent) : QObject(parent), socket_(socket) {
    connect(socket, &QTcpSocket::readyRead, this, &FrameStream::receive);
    connect(socket, &QTcpSocket::disconnected, this, &FrameStream::end);
    connect(socket, &QTcpSocket::errorOccurred, this, &FrameStream::end);
    connect(socket, &QObject::destroyed, this, [this] {
        ended_ = true;
        emit changed();
    });
    receive();  // bytes that arrived before we were listening
}

void FrameStream::receive() {
    if (!socket_)
        return;
    const qint64 available = socket_->bytesAvailable();
    if (available <= 0)
        return;
    Bytes chunk(static_cast<std::size_t>(available));
    const qint64 got = socket_->read(reinterpret_cast<char*>(chunk.data()), available);
    if (got <= 0)
        return;
    chunk.resize(static_cast<std::size_t>(got));
    reader_.append(SharedBytes(std::move(chunk)));
    emit changed();
}

void FrameStream::end() {
    if (ended_)
        return;
    receive();  // what the peer sent before it closed still counts
    ended_ = true;
    emit changed();
}

bool FrameStream::fillPending() {
    if (pending_)
        return true;
    if (error_)
        return false;
    try {
        pending_ = reader_.next();
    } catch (const ProtocolError& e) {
        error_ = e.what();
    }
    return pending_.has_value();
}

QCoro::Task<bool> FrameStream::waitForChange(std::chrono::steady_clock::time_point deadline,
                                             bool bounded) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!bounded)
        remaining = kNoTimeout;
    if (bounded && remaining.count() <= 0)
        co_return false;
    auto result = co_await qCoro(this, &FrameStream::changed, remaining);
    co_return result.has_value();
}

QCoro::Task<SharedBytes> FrameStream::read(std::chrono::milliseconds timeout) {
    const bool bounded = timeout.count() >= 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (fillPending()) {
            SharedBytes frame = std::move(*pending_);
            pending_.reset();
            co_return frame;
        }
        if (error_)
            throw ProtocolError(*error_);
        if (ended_)
            throw ProtocolError("closed");
        if (!co_await waitForChange(deadline, bounded))
            throw ProtocolError("timeout");
    }
}

QCoro::Task<bool> FrameStream::peek(std::chrono::milliseconds timeout) {
    const bool bounded = timeout.count() >= 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (fillPending() || hasEnded())
            co_return true;
        if (!co_await waitForChange(deadline, bounded))
            co_return false;
    }
}

}  // namespace qv
