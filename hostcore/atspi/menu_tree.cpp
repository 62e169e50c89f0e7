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

std::vector<Node> menuEntries(const Node& menu) {
    std::vector<Node> out;
    for (Node& child : menu.children()) {
        const AtspiRole role = child.role();
        if ((isItemRole(role) || role == ATSPI_ROLE_SEPARATOR) && child.has(ATSPI_STATE_VISIBLE)) {
            out.push_back(std::move(child));
        }
    }
    return out;
}

MenuItem describeItem(const Node& item) {
    MenuItem out;
    const AtspiRole role = item.role();
    out.title = item.name();
    if (role == ATSPI_ROLE_SEPARATOR || out.title.empty()) {
        out.separator = true;
        return out;
    }
    const States states(item);
    out.enabled = states.has(ATSPI_STATE_ENABLED);
    out.checked = states.has(ATSPI_STATE_CHECKED);
    out.submenu = role == ATSPI_ROLE_MENU || item.childCount() > 0;
    return out;
}

std::vector<MenuItem> describeEntries(const std::vector<Node>& entries) {
    std::vector<MenuItem> out;
    out.reserve(entries.size());
    for (const Node& entry : entries) {
        out.push_back(describeItem(entry));
    }
    return out;
}

Node dropDownOf(const Node& entry) {
    const int32_t count = entry.childCount();
    if (count == 0) {
        return {};
    }
    if (entry.role() != ATSPI_ROLE_MENU && count == 1) {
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

std::vector<Node> barEntries(const Node& bar) {
    std::vector<Node> out;
    for (Node& entry : menuEntries(bar)) {
        if (entry.role() != ATSPI_ROLE_SEPARATOR && !entry.name().empty()) {
            out.push_back(std::move(entry));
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
