#include "atspi/menu_session.h"

#include <X11/keysym.h>

#include <chrono>
#include <thread>

#include "atspi/menu_tree.h"
#include "menu_document.h"

namespace qvhc::atspi {

namespace {

constexpr int kContextMenuTries = 15;
constexpr auto kContextMenuPause = std::chrono::milliseconds(40);
// A drop-down opened only to be read (Qt keeps closed ones empty) may take
// a while to show its items on a busy machine; the wait ends at the first
// look that finds them.
constexpr int kDropDownTries = 40;
constexpr auto kDropDownPause = std::chrono::milliseconds(30);

}  // namespace

std::string MenuSession::readContextMenu(const Node& application, int32_t x, int32_t y,
                                         int32_t width, int32_t height) {
    input_.rightClick(x, y, width, height);
    Node menu;
    for (int i = 0; i < kContextMenuTries && !menu; ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(kContextMenuPause);
        }
        menu = findOpenMenu(application);
    }
    const std::vector<MenuItem> items = describeEntries(menuEntries(menu));
    if (items.empty()) {
        return "null";
    }
    return contextMenuJson(remember(Kind::ContextMenu, std::move(menu)), items);
}

std::vector<MenuChild> MenuSession::dropDownEntries(const Node& application, const Node& entry,
                                                    AtspiRole role, bool* opened) {
    *opened = false;
    // Reading a drop-down that is ready needs no flicker on the user's screen.
    if (Node ready = dropDownOf(entry, role)) {
        if (std::vector<MenuChild> entries = menuEntries(ready); !entries.empty()) {
            return entries;
        }
    }
    if (!activate(entry)) {
        return {};
    }
    *opened = true;
    for (int i = 0; i < kDropDownTries; ++i) {
        std::this_thread::sleep_for(kDropDownPause);
        Node below = dropDownOf(entry, role);
        if (!below) {
            below = findOpenMenu(application);
        }
        if (std::vector<MenuChild> entries = menuEntries(below); !entries.empty()) {
            return entries;
        }
    }
    return {};
}

std::string MenuSession::readMenuBar(const Node& application, const Node& window) {
    input_.focusCapturedWindow();
    Node bar = findMenuBar(window);
    std::vector<MenuBarEntry> entries;
    for (const BarEntry& entry : barEntries(bar)) {
        bool opened = false;
        entries.push_back({entry.name, describeEntries(dropDownEntries(application, entry.node,
                                                                       entry.role, &opened))});
        if (opened) {
            closeDropDown(entry.node, entry.role);
        }
    }
    if (entries.empty()) {
        return "null";
    }
    return menuBarJson(remember(Kind::MenuBar, std::move(bar)), entries);
}

void MenuSession::closeDropDown(const Node& entry, AtspiRole role) {
    escape();
    for (int i = 0; i < kDropDownTries; ++i) {
        if (menuEntries(dropDownOf(entry, role)).empty()) {
            return;
        }
        std::this_thread::sleep_for(kDropDownPause);
    }
}

int32_t MenuSession::remember(Kind kind, Node menu) {
    currentId_ = ++counter_;
    currentKind_ = kind;
    current_ = std::move(menu);
    return currentId_;
}

void MenuSession::escape() {
    input_.tapKey(XK_Escape);
}

void MenuSession::pickIn(const std::vector<MenuChild>& entries, int32_t index) {
    if (index < 0 || size_t(index) >= entries.size()) {
        escape();
        return;
    }
    const MenuChild& item = entries[size_t(index)];
    const MenuItem described = describeItem(item);
    // Separators, disabled items and submenus cannot be invoked: the device
    // sees the menu close instead.
    if (described.separator || !described.enabled || described.submenu || !activate(item.node)) {
        escape();
    }
}

void MenuSession::pick(const Node& application, int32_t menuId, const std::vector<int32_t>& path) {
    if (menuId != currentId_ || currentId_ < 0) {
        return;
    }
    currentId_ = -1;
    const Node menu = std::move(current_);
    if (currentKind_ == Kind::ContextMenu) {
        if (path.empty()) {
            escape();
        } else {
            pickIn(menuEntries(menu), path[0]);
        }
        return;
    }
    const std::vector<BarEntry> entries = barEntries(menu);
    if (path.size() < 2 || path[0] < 0 || size_t(path[0]) >= entries.size()) {
        return;
    }
    input_.focusCapturedWindow();
    bool opened = false;
    const BarEntry& entry = entries[size_t(path[0])];
    pickIn(dropDownEntries(application, entry.node, entry.role, &opened), path[1]);
}

}  // namespace qvhc::atspi
