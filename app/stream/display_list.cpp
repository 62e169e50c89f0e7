#include "app/stream/display_list.h"

#include <algorithm>

namespace qv {

namespace {

struct Display {
    std::int64_t id, x, y, width, height;
    bool primary;
};

std::optional<Display> readDisplay(const Json& entry) {
    for (const char* name : {"id", "x", "y", "width", "height"}) {
        const auto it = entry.find(name);
        if (it == entry.end() || !it->is_number_integer())
            return std::nullopt;
    }
    const auto primary = entry.find("primary");
    return Display{entry["id"].get<std::int64_t>(),     entry["x"].get<std::int64_t>(),
                   entry["y"].get<std::int64_t>(),      entry["width"].get<std::int64_t>(),
                   entry["height"].get<std::int64_t>(), primary != entry.end() && *primary == true};
}

}  // namespace

std::optional<Json> buildDisplayList(const std::vector<Json>& entries, std::optional<int> active) {
    std::vector<Display> displays;
    for (const Json& entry : entries) {
        if (std::optional<Display> display = readDisplay(entry))
            displays.push_back(*display);
    }
    if (displays.size() < 2)
        return std::nullopt;
    auto reference =
        std::find_if(displays.begin(), displays.end(), [](const Display& d) { return d.primary; });
    if (reference == displays.end()) {
        reference = std::find_if(displays.begin(), displays.end(),
                                 [](const Display& d) { return d.x == 0 && d.y == 0; });
    }
    if (reference == displays.end())
        reference = displays.begin();
    const std::int64_t originX = reference->x, originY = reference->y;
    Json list = Json::array();
    for (const Display& d : displays) {
        list.push_back(Json{{"id", d.id},
                            {"x", d.x - originX},
                            {"y", d.y - originY},
                            {"width", d.width},
                            {"height", d.height}});
    }
    Json message{{"displays", std::move(list)}};
    if (active)
        message["active"] = *active;
    return message;
}

}  // namespace qv
