#include "atspi/menu_tree.h"

namespace qvhc::atspi {

namespace {

bool isOpenMenu(const Node& node, AtspiRole role, const States& states) {
    if (!isMenuRole(role) || !states.has(ATSPI_STATE_SHOWING)) {
        return false;
    }
    const AtspiRole parent = node.parent().role();
    return parent != ATSPI_ROLE_MENU_BAR && !isMenuRole(parent) && !isItemRole(parent);
}

// Menu bars' entries are showing menus too: walks never enter a menu bar.
bool outsideMenuBars(const Node&, AtspiRole role, const States&) {
    return role != ATSPI_ROLE_MENU_BAR;
}

}  // namespace

bool isMenuRole(AtspiRole role) {
    return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU;
}

bool isItemRole(AtspiRole role) {
    return role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM ||
           role == ATSPI_ROLE_RADIO_MENU_ITEM || role == ATSPI_ROLE_TEAROFF_MENU_ITEM ||
           role == ATSPI_ROLE_MENU;
}

std::vector<MenuChild> menuEntries(const Node& menu) {
    std::vector<MenuChild> out;
    for (Node& child : menu.children()) {
        const AtspiRole role = child.role();
        if (!isItemRole(role) && role != ATSPI_ROLE_SEPARATOR) {
            continue;
        }
        States states(child);
        if (states.has(ATSPI_STATE_VISIBLE)) {
            out.push_back({std::move(child), role, std::move(states)});
        }
    }
    return out;
}

MenuItem describeItem(const MenuChild& item) {
    MenuItem out;
    if (item.role != ATSPI_ROLE_SEPARATOR) {
        out.title = item.node.name();
    }
    if (out.title.empty()) {
        out.separator = true;
        return out;
    }
    out.enabled = item.states.has(ATSPI_STATE_ENABLED);
    out.checked = item.states.has(ATSPI_STATE_CHECKED);
    out.submenu = item.role == ATSPI_ROLE_MENU || item.node.childCount() > 0;
    return out;
}

std::vector<MenuItem> describeEntries(const std::vector<MenuChild>& entries) {
    std::vector<MenuItem> out;
    out.reserve(entries.size());
    for (const MenuChild& entry : entries) {
        out.push_back(describeItem(entry));
    }
    return out;
}

Node dropDownOf(const Node& entry, AtspiRole role) {
    const int32_t count = entry.childCount();
    if (count == 0) {
        return {};
    }
    if (role != ATSPI_ROLE_MENU && count == 1) {
        Node only = entry.child(0);
        if (isMenuRole(only.role())) {
            return only;
        }
    }
    return entry.copy();
}

Node findOpenMenu(const Node& application) {
    const Node desktop = Node::desktop();
    for (const Node& app : desktop.children()) {
        for (const Node& top : app.children()) {
            const AtspiRole role = top.role();
            const States states(top);
            if (isOpenMenu(top, role, states)) {
                return top.copy();
            }
            // GTK puts a popup menu in a window of its own.
            if (role == ATSPI_ROLE_WINDOW && top.childCount() == 1) {
                Node inner = top.child(0);
                if (isOpenMenu(inner, inner.role(), States(inner))) {
                    return inner;
                }
            }
        }
    }
    for (const Node& top : application.children()) {
        if (Node found = searchShowing(top, isOpenMenu, outsideMenuBars)) {
            return found;
        }
    }
    return {};
}

std::vector<BarEntry> barEntries(const Node& bar) {
    std::vector<BarEntry> out;
    for (MenuChild& entry : menuEntries(bar)) {
        if (entry.role == ATSPI_ROLE_SEPARATOR) {
            continue;
        }
        std::string name = entry.node.name();
        if (!name.empty()) {
            out.push_back({std::move(entry.node), entry.role, std::move(name)});
        }
    }
    return out;
}

Node findMenuBar(const Node& window) {
    Node best;
    size_t bestCount = 0;
    const auto tally = [&](const Node& node, AtspiRole role, const States&) {
        if (role == ATSPI_ROLE_MENU_BAR) {
            const size_t count = menuEntries(node).size();
            if (!best || count > bestCount) {
                best = node.copy();
                bestCount = count;
            }
        }
        return false;
    };
    searchShowing(window, tally, outsideMenuBars);
    return best;
}

}  // namespace qvhc::atspi
