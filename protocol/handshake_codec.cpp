/*
 * Turns handshake JSON into framed bytes and back, and extracts Base64 members. Decoding expects a
 * payload whose length header is already removed. Failed parsing and failed required lookups end
 * in the same ProtocolError, so the caller cannot tell them apart.
 */
#include "protocol/handshake_codec.h"

#include "protocol/base64.h"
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

std::optional<Bytes> base64Member(const Json& message, const char* name) {
    auto it = message.find(name);
    // The type is tested first because get_ref throws on a value that is not a string.
    if (it == message.end() || !it->is_string())
        return std::nullopt;
    return base64Decode(it->get_ref<const std::string&>());
}

Bytes requireBase64Member(const Json& message, const char* name) {
    std::optional<Bytes> bytes = base64Member(message, name);
    if (!bytes)
        throw ProtocolError("bad handshake");
    return std::move(*bytes);
}

}  // namespace qv
