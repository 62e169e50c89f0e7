// A viewer's PIN or password for the lock screen: taken exactly when it is 1
// to 256 bytes, and always handed on as well-formed text no longer than the
// bytes that carried it.
#include <cstddef>
#include <cstdint>

#include "app/machine/unlock_text.h"
#include "fuzz_check.h"
#include "protocol/json_util.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan payload(data, size);
    const std::optional<QString> text = decodeUnlockText(payload);
    QV_FUZZ_CHECK(text.has_value() == (size >= 1 && size <= kMaxUnlockPayload));
    if (!text)
        return 0;
    QV_FUZZ_CHECK(!text->isEmpty());
    QV_FUZZ_CHECK(std::size_t(text->size()) <= size);
    QV_FUZZ_CHECK(text->isValidUtf16());
    const QByteArray again = text->toUtf8();
    if (isValidUtf8(payload))
        QV_FUZZ_CHECK(asText(payload) == std::string_view(again.constData(), again.size()));
    return 0;
}
