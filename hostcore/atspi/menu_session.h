#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atspi/accessible_node.h"
#include "atspi/menu_tree.h"
#include "automation.h"

namespace qvhc::atspi {

// Reads menus into documents and picks from the one handed out last. Each
// document gets a new id; a pick must name the latest id and consumes it, so
// a device acting on an old list cannot hit an item that moved meanwhile.
class MenuSession {
public:
    explicit MenuSession(AutomationInput& input) : input_(input) {}

    // application: the captured window's program; window: its frame.
    std::string readContextMenu(const Node& application, int32_t x, int32_t y, int32_t width,
                                int32_t height);
    std::string readMenuBar(const Node& application, const Node& window);
    void pick(const Node& application, int32_t menuId, const std::vector<int32_t>& path);

private:
    enum class Kind { ContextMenu, MenuBar };
    // The visible items of the entry's drop-down, opening the entry when it
    // shows none yet: GTK builds a drop-down on first demand, Qt keeps its
    // items hidden until it opens. `opened` tells whether it must be closed
    // again.
    std::vector<MenuChild> dropDownEntries(const Node& application, const Node& entry,
                                           AtspiRole role, bool* opened);
    // Closes a drop-down opened only to be read, and waits until it shows
    // no items: the key that closes it travels through the X server while
    // the next one is opened over the bus, so the next could be the one the
    // key lands on.
    void closeDropDown(const Node& entry, AtspiRole role);
    void pickIn(const std::vector<MenuChild>& entries, int32_t index);
    // Makes `menu` the one handed out last, under a new id.
    int32_t remember(Kind kind, Node menu);
    void escape();

    AutomationInput& input_;
    int32_t counter_ = 0;
    int32_t currentId_ = -1;
    Kind currentKind_ = Kind::ContextMenu;
    Node current_;
};

}  // namespace qvhc::atspi
