#pragma once

#include "app/update/update_offer.h"
#include "protocol/bytes.h"

namespace qv {

// What the publisher signs for one build: the update domain label, the build
// in decimal, a line feed and the lower-case SHA-256 text.
Bytes signedUpdateMessage(qint64 build, const QString& sha256);

// ECDSA P-256 with SHA-256 over signedUpdateMessage, in the strict DER form
// (one-byte lengths, nothing after the two integers). Any error is a failure.
bool verifyOffer(const UpdateOffer& offer, ByteSpan verificationKey);

}  // namespace qv
