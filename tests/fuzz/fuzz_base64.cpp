// Base64 is strict so that every byte string has exactly one accepted text:
// accepted text re-encodes to itself, and any bytes encode to text that
// decodes back to them.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "protocol/base64.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = asText(ByteSpan(data, size));
    if (const std::optional<Bytes> decoded = base64Decode(text)) {
        QV_FUZZ_CHECK(base64Encode(*decoded) == text);
        QV_FUZZ_CHECK(decoded->size() <= size / 4 * 3);
    }
    const std::string encoded = base64Encode(ByteSpan(data, size));
    QV_FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
    const std::optional<Bytes> back = base64Decode(encoded);
    QV_FUZZ_CHECK(back && *back == Bytes(data, data + size));
    return 0;
}
