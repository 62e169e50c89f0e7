#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvhc {

// One entry of an open menu as a device shows it.
struct MenuItem {
    bool separator = false;
    std::string title;  // UTF-8
    bool enabled = false;
    bool checked = false;
    // Opens a submenu: reported with an empty list, never entered.
    bool submenu = false;
};

// A named entry of a menu bar with the items of its drop-down.
struct MenuBarEntry {
    std::string title;
    std::vector<MenuItem> items;
};

// {"id":N,"items":[...]} for a context menu, "null" without items.
std::string contextMenuJson(int32_t id, const std::vector<MenuItem>& items);
// {"id":N,"items":[{"title":T,"enabled":true,"items":[...]},...]} for a
// menu bar, "null" without entries.
std::string menuBarJson(int32_t id, const std::vector<MenuBarEntry>& entries);

}  // namespace qvhc
