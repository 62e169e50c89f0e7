#include "atspi/menu_tree.h"

#include <functional>

namespace qvhc::atspi {

namespace {

// Searches stop after this many objects: a huge window (a table of
// thousands of cells) must not stall the automation worker.
constexpr int kSearchBudget = 3000;

bool isOpenMenu(const Node& node, AtspiRole role) {
    if (!isMenuRole(role) || !node.has(ATSPI_STATE_SHOWING)) {
        return false;
    }
    const AtspiRole parent = node.parent().role();
    return parent != ATSPI_ROLE_MENU_BAR && !isMenuRole(parent) && !isItemRole(parent);
}

// Depth first over showing objects; stops at the first that `match` takes.
// Never descends into menu bars, whose entries are showing menus too.
Node searchShowing(const Node& root, const std::function<bool(const Node&, AtspiRole)>& match) {
    int budget = kSearchBudget;
    std::vector<Node> stack;
    stack.push_back(root.copy());
    while (!stack.empty() && budget-- > 0) {
        Node node = std::move(stack.back());
        stack.pop_back();
        const AtspiRole role = node.role();
        if (match(node, role)) {
            return node;
        }
        if (role == ATSPI_ROLE_MENU_BAR || !States(node).has(ATSPI_STATE_SHOWING)) {
            continue;
        }
        std::vector<Node> children = node.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(std::move(*it));
        }
    }
    return {};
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
            if (isOpenMenu(top, role)) {
                return top.copy();
            }
            // GTK puts a popup menu in a window of its own.
            if (role == ATSPI_ROLE_WINDOW && top.childCount() == 1) {
                Node inner = top.child(0);
                if (isOpenMenu(inner, inner.role())) {
                    return inner;
                }
            }
        }
    }
    for (const Node& top : application.children()) {
        if (Node found = searchShowing(top, isOpenMenu)) {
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
    searchShowing(window, [&](const Node& node, AtspiRole role) {
        if (role == ATSPI_ROLE_MENU_BAR) {
            const size_t count = menuEntries(node).size();
            if (!best || count > bestCount) {
                best = node.copy();
                bestCount = count;
            }
        }
        return false;
    });
    return best;
}

}  // namespace qvhc::atspi
