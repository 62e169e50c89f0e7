#include "menu_document.h"

#include "json_text.h"

namespace qvhc {

namespace {

void appendItems(std::string& out, const std::vector<MenuItem>& items) {
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (i > 0) {
            out += ',';
        }
        if (item.separator) {
            out += "{\"separator\":true}";
            continue;
        }
        out += "{\"title\":";
        appendJsonString(out, item.title);
        out += item.enabled ? ",\"enabled\":true" : ",\"enabled\":false";
        if (item.checked) {
            out += ",\"checked\":true";
        }
        if (item.submenu) {
            out += ",\"items\":[]";
        }
        out += '}';
    }
    out += ']';
}

}  // namespace

std::string contextMenuJson(int32_t id, const std::vector<MenuItem>& items) {
    if (items.empty()) {
        return "null";
    }
    std::string out = "{\"id\":" + std::to_string(id) + ",\"items\":";
    appendItems(out, items);
    out += '}';
    return out;
}

std::string menuBarJson(int32_t id, const std::vector<MenuBarEntry>& entries) {
    if (entries.empty()) {
        return "null";
    }
    std::string out = "{\"id\":" + std::to_string(id) + ",\"items\":[";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += "{\"title\":";
        appendJsonString(out, entries[i].title);
        out += ",\"enabled\":true,\"items\":";
        appendItems(out, entries[i].items);
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace qvhc
