// A device's audio request: whatever the payload, Opus is chosen only for a
// JSON object whose "codecs" list holds the text "opus", and the answer does
// not depend on anything after the object.
#include <cstddef>
#include <cstdint>

#include "app/audio/audio_request.h"
#include "fuzz_check.h"
#include "protocol/json_util.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan payload(data, size);
    const bool opus = asksForOpus(payload);
    const std::optional<Json> request = parseJsonObject(payload);
    if (opus) {
        QV_FUZZ_CHECK(request.has_value());
        const Json& codecs = request->at("codecs");
        QV_FUZZ_CHECK(codecs.is_array());
        bool listed = false;
        for (const Json& codec : codecs)
            listed = listed || (codec.is_string() && codec.get<std::string>() == "opus");
        QV_FUZZ_CHECK(listed);
    }
    // The same request written again asks for the same.
    if (request)
        QV_FUZZ_CHECK(asksForOpus(asBytes(request->dump())) == opus);
    return 0;
}
