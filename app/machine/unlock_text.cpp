#include "app/machine/unlock_text.h"

#include "app/util/device_text.h"

namespace qv {

std::optional<QString> decodeUnlockText(ByteSpan payload) {
    if (payload.empty() || payload.size() > kMaxUnlockPayload)
        return std::nullopt;
    return textFromDevice(asText(payload));
}

}  // namespace qv
