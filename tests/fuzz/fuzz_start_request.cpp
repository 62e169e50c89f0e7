// A device's stream start request: whatever the payload, the request holds an
// object and every value read from it is inside the host's clamps.
#include <cstddef>
#include <cstdint>

#include "app/stream/start_request.h"
#include "fuzz_check.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan payload(data, size);
    const StartRequest request = StartRequest::parse(payload);

    QV_FUZZ_CHECK(request.params.is_object());
    if (!parseJsonObject(payload)) {
        QV_FUZZ_CHECK(request.params.empty());
        QV_FUZZ_CHECK(!request.display && !request.window && !request.fit && !request.split);
        QV_FUZZ_CHECK(request.splitRatio == 0.5 && !request.hevc);
    }
    if (request.display)
        QV_FUZZ_CHECK(request.params.at("display").is_number_integer());
    if (request.window)
        QV_FUZZ_CHECK(request.params.at("window").is_number_integer());
    // A fitted size and a split only come with a window, and never split it with itself.
    if (request.fit) {
        QV_FUZZ_CHECK(request.window.has_value());
        QV_FUZZ_CHECK(request.fit->width >= 160.0 && request.fit->width <= 7680.0);
        QV_FUZZ_CHECK(request.fit->height >= 120.0 && request.fit->height <= 4320.0);
    }
    if (request.split) {
        QV_FUZZ_CHECK(request.fit.has_value());
        QV_FUZZ_CHECK(*request.split != *request.window);
    }
    QV_FUZZ_CHECK(request.splitRatio >= 0.25 && request.splitRatio <= 0.75);

    const StreamLimits limits = StreamLimits::from(request.params);
    QV_FUZZ_CHECK(limits.bitrate >= 500'000 && limits.bitrate <= 100'000'000);
    QV_FUZZ_CHECK(limits.maxBitrate >= 500'000 && limits.maxBitrate <= 100'000'000);
    QV_FUZZ_CHECK(limits.maxWidth >= 160 && limits.maxWidth <= 7680);
    QV_FUZZ_CHECK(limits.maxHeight >= 120 && limits.maxHeight <= 4320);
    QV_FUZZ_CHECK(limits.fps >= 1 && limits.fps <= 120);
    return 0;
}
