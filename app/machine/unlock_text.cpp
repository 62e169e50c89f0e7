#include "app/machine/unlock_text.h"

namespace qv {

std::optional<QString> decodeUnlockText(ByteSpan payload) {
    if (payload.empty() || payload.size() > kMaxUnlockPayload)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(payload.data()),
                             qsizetype(payload.size()));
}

}  // namespace qv
