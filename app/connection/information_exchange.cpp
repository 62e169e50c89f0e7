#include "app/connection/information_exchange.h"

#include "app/connection/control_connection.h"
#include "protocol/frame_codec.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"

namespace qv {

QCoro::Task<> exchangeInformation(ControlConnection& connection, const Json& hostInfo,
                                  std::chrono::milliseconds timeout) {
    connection.send(msg::kHostInfo, asBytes(writeJson(hostInfo)));
    const ControlMessage reply = co_await connection.readMessage(timeout);
    if (reply.type != msg::kDeviceInfo)
        throw ProtocolError("expected info");
    std::optional<Json> info = parseJsonObject(reply.payload.span());
    if (!info)
        throw ProtocolError("bad info");
    connection.setDeviceInfo(std::move(*info));
    connection.frames().reader().setMaxFrame(kEstablishedFrameMax);
    connection.startReceiving();
}

}  // namespace qv
