#pragma once

#include <string>
#include <vector>

#include "atspi/accessible_node.h"
#include "menu_document.h"

namespace qvhc::atspi {

// How toolkits lay menus out on the accessibility bus. GTK 3 gives a menu
// bar entry or submenu item the role "menu" and hangs the drop-down's items
// straight below it; Qt gives the entry the role "menu item" with one
// "popup menu" child holding the items. A context menu is a showing menu
// (or popup menu) that is not part of another menu, under its own top-level
// window.

bool isMenuRole(AtspiRole role);
bool isItemRole(AtspiRole role);

// One child of a menu with what was read of it on the way: each read is a
// round trip to the program, so none is made twice.
struct MenuChild {
    Node node;
    AtspiRole role = ATSPI_ROLE_INVALID;
    States states;
};

// The visible item and separator children of a menu, in order: what a
// device's indexes count.
std::vector<MenuChild> menuEntries(const Node& menu);
MenuItem describeItem(const MenuChild& item);
std::vector<MenuItem> describeEntries(const std::vector<MenuChild>& entries);

// The object holding an entry's drop-down items, none while the toolkit has
// not built them yet.
Node dropDownOf(const Node& entry, AtspiRole role);

// A context menu that is open now: a top-level menu of any program first,
// then one inside the given process's top-level windows.
Node findOpenMenu(const Node& application);

// A named entry of a menu bar.
struct BarEntry {
    Node node;
    AtspiRole role = ATSPI_ROLE_INVALID;
    std::string name;
};
std::vector<BarEntry> barEntries(const Node& bar);
// The menu bar of a window with the most entries (the first on a tie).
Node findMenuBar(const Node& window);

}  // namespace qvhc::atspi
