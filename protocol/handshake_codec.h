#pragma once

#include <optional>

#include "protocol/bytes.h"
#include "protocol/json_util.h"

namespace qv {

// Handshake messages travel as one plaintext frame holding one compact JSON object.
Bytes encodeHandshakeFrame(const Json& message);

// Decodes a handshake frame payload; throws ProtocolError("bad handshake")
// for malformed UTF-8, malformed JSON or anything but an object.
Json decodeHandshakePayload(ByteSpan payload);

// A byte-string member (Base64 text); nothing when it is missing, not text or
// not valid Base64.
std::optional<Bytes> base64Member(const Json& message, const char* name);

// The same, throwing ProtocolError("bad handshake") instead of yielding nothing.
Bytes requireBase64Member(const Json& message, const char* name);

}  // namespace qv
