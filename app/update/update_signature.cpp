#include "app/update/update_signature.h"

#include "protocol/p256.h"
#include "protocol/update_statement.h"

namespace qv {

Bytes signedUpdateMessage(qint64 build, const QString& sha256) {
    return updateStatement(build, sha256.toLower().toStdString());
}

bool verifyOffer(const UpdateOffer& offer, ByteSpan verificationKey) {
    const Bytes message = signedUpdateMessage(offer.build, offer.sha256);
    return ecdsaP256Verify(verificationKey, message, offer.signature);
}

}  // namespace qv
