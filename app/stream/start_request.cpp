#include "app/stream/start_request.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

// A finite JSON number, or nothing.
std::optional<double> number(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// A JSON integer that fits the type, or nothing.
template <typename T>
std::optional<T> integer(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<T>::max()))
            return std::nullopt;
        return T(value);
    }
    const auto value = it->get<std::int64_t>();
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        return std::nullopt;
    return T(value);
}

// Truncated to an integer, within the bounds; the fallback when absent.
std::int64_t clampedMember(const Json& object, const char* name, std::int64_t fallback,
                           std::int64_t low, std::int64_t high) {
    const std::optional<double> value = number(object, name);
    if (!value)
        return fallback;
    return std::int64_t(std::trunc(std::clamp(*value, double(low), double(high))));
}

}  // namespace

StartRequest StartRequest::parse(ByteSpan payload) {
    StartRequest request;
    if (std::optional<Json> object = parseJsonObject(payload))
        request.params = std::move(*object);
    const Json& p = request.params;
    request.display = integer<int>(p, "display");
    request.window = integer<std::int64_t>(p, "window");
    const std::optional<double> fitWidth = number(p, "fitWidth");
    const std::optional<double> fitHeight = number(p, "fitHeight");
    if (request.window && fitWidth && fitHeight) {
        request.fit =
            FitSize{std::clamp(*fitWidth, 160.0, 7680.0), std::clamp(*fitHeight, 120.0, 4320.0)};
        const std::optional<std::int64_t> split = integer<std::int64_t>(p, "split");
        if (split && *split != *request.window)
            request.split = split;
    }
    if (const std::optional<double> ratio = number(p, "splitRatio"))
        request.splitRatio = std::clamp(*ratio, 0.25, 0.75);
    const auto codecs = p.find("codecs");
    if (codecs != p.end() && codecs->is_array())
        request.hevc = std::find(codecs->begin(), codecs->end(), Json("hevc")) != codecs->end();
    return request;
}

StreamLimits StreamLimits::from(const Json& params) {
    StreamLimits limits;
    limits.bitrate = clampedMember(params, "bitrate", 20'000'000, 500'000, 100'000'000);
    limits.maxBitrate = clampedMember(params, "maxBitrate", 20'000'000, 500'000, 100'000'000);
    limits.maxWidth = int(clampedMember(params, "maxWidth", 1920, 160, 7680));
    limits.maxHeight = int(clampedMember(params, "maxHeight", 1080, 120, 4320));
    limits.fps = int(clampedMember(params, "fps", 60, 1, 120));
    return limits;
}

}  // namespace qv
