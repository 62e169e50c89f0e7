#include "app/update/update_signature.h"

#include <string>

#include "protocol/labels.h"
#include "protocol/p256.h"

namespace qv {

Bytes signedUpdateMessage(qint64 build, const QString& sha256) {
    std::string message(labels::kUpdateDomain);
    message += std::to_string(build);
    message += '\n';
    message += sha256.toLower().toStdString();
    return Bytes(message.begin(), message.end());
}

bool verifyOffer(const UpdateOffer& offer, ByteSpan verificationKey) {
    const Bytes message = signedUpdateMessage(offer.build, offer.sha256);
    return ecdsaP256Verify(verificationKey, message, offer.signature);
}

}  // namespace qv
