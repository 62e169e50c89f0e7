#include "app/audio/audio_request.h"

#include <algorithm>

#include "protocol/json_util.h"

namespace qv {

bool asksForOpus(ByteSpan payload) {
    const std::optional<Json> request = parseJsonObject(payload);
    if (!request)
        return false;
    const auto codecs = request->find("codecs");
    if (codecs == request->end() || !codecs->is_array())
        return false;
    return std::any_of(codecs->begin(), codecs->end(),
                       [](const Json& codec) { return codec.is_string() && codec == "opus"; });
}

}  // namespace qv
