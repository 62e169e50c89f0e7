#include "display_list.h"

#include <climits>
#include <cstring>

namespace qvhc {

std::string displayListJson(const std::vector<DisplayInfo>& displays) {
    std::string doc = "[";
    for (size_t i = 0; i < displays.size(); ++i) {
        const DisplayInfo& d = displays[i];
        if (i) {
            doc += ',';
        }
        doc += "{\"id\":" + std::to_string(d.id) + ",\"x\":" + std::to_string(d.x) +
               ",\"y\":" + std::to_string(d.y) + ",\"width\":" + std::to_string(d.width) +
               ",\"height\":" + std::to_string(d.height) +
               ",\"primary\":" + (d.primary ? "true" : "false") + "}";
    }
    doc += "]";
    return doc;
}

int32_t copyJsonResult(const std::string& doc, char* buf, int32_t capacity) {
    if (doc.size() >= size_t(INT32_MAX)) {
        return 0;
    }
    const int32_t length = int32_t(doc.size());
    if (buf && length < capacity) {
        std::memcpy(buf, doc.data(), doc.size());
        buf[length] = '\0';
        return length;
    }
    return length + 1;
}

}  // namespace qvhc
