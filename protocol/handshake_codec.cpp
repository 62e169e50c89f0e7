#include "protocol/handshake_codec.h"

#include "protocol/frame_codec.h"
#include "protocol/protocol_error.h"

namespace qv {

Bytes encodeHandshakeFrame(const Json& message) {
    return encodeFrame(asBytes(writeJson(message)));
}

Json decodeHandshakePayload(ByteSpan payload) {
    std::optional<Json> object = parseJsonObject(payload);
    if (!object)
        throw ProtocolError("bad handshake");
    return std::move(*object);
}

}  // namespace qv
