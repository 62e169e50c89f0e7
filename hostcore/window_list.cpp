#include "window_list.h"

#include "json_text.h"

namespace qvhc {

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

std::string windowListJson(const std::vector<WindowEntry>& windows) {
    std::string doc = "[";
    for (size_t i = 0; i < windows.size(); ++i) {
        const WindowEntry& w = windows[i];
        if (i) {
            doc += ',';
        }
        doc += "{\"id\":" + std::to_string(w.id) + ",\"pid\":" + std::to_string(w.pid) +
               ",\"app\":" + jsonString(w.app) + ",\"bundle\":" + jsonString(w.bundle) +
               ",\"title\":" + jsonString(w.title);
        if (w.minimized) {
            doc += ",\"minimized\":true";
        }
        doc += '}';
    }
    doc += ']';
    return doc;
}

}  // namespace qvhc
