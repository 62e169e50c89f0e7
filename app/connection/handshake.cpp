#include "app/connection/handshake.h"

#include <QCoroSignal>

#include "protocol/handshake_codec.h"
#include "protocol/protocol_error.h"

namespace qv {

HandshakeKind validateFirstMessage(const Json& message) {
    auto id = message.find("id");
    if (id == message.end() || !id->is_string())
        throw ProtocolError("bad id");
    const std::size_t units = utf16Length(id->get_ref<const std::string&>());
    if (units < 1 || units > 64)
        throw ProtocolError("bad id");

    auto version = message.find("v");
    if (version == message.end() || !version->is_number() ||
        version->get<double>() != kProtocolVersion) {
        throw ProtocolError("version");
    }

    auto type = message.find("t");
    if (type != message.end() && type->is_string()) {
        if (*type == "pair")
            return HandshakeKind::Pair;
        if (*type == "hello")
            return HandshakeKind::Hello;
    }
    throw ProtocolError("unexpected hello");
}

QCoro::Task<Json> readHandshakeMessage(FrameStream& frames, std::chrono::milliseconds timeout) {
    SharedBytes payload = co_await frames.read(timeout);
    co_return decodeHandshakePayload(payload.span());
}

bool writeHandshakeMessage(QTcpSocket& socket, const Json& message) {
    const Bytes frame = encodeHandshakeFrame(message);
    return socket.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size())) ==
           qint64(frame.size());
}

QCoro::Task<> flushHandshake(QTcpSocket& socket) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        co_await qCoro(&socket, &QTcpSocket::bytesWritten, left);
    }
}

}  // namespace qv
