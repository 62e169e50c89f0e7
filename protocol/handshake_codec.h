#pragma once

#include "protocol/bytes.h"
#include "protocol/json_util.h"

namespace qv {

// Handshake messages travel as one plaintext frame holding one compact JSON object.
Bytes encodeHandshakeFrame(const Json& message);

// Decodes a handshake frame payload; throws ProtocolError("bad handshake")
// for malformed UTF-8, malformed JSON or anything but an object.
Json decodeHandshakePayload(ByteSpan payload);

}  // namespace qv
