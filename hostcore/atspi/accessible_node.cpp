#include "atspi/accessible_node.h"

#include <array>
#include <cstring>

namespace qvhc::atspi {

namespace {

struct GFree {
    void operator()(void* p) const { g_free(p); }
};

}  // namespace

std::string takeText(gchar* owned) {
    std::unique_ptr<gchar, GFree> text(owned);
    return text ? std::string(text.get()) : std::string();
}

Node Node::desktop() {
    return Node(atspi_get_desktop(0));
}

Node Node::copy() const {
    return object_ ? Node(ATSPI_ACCESSIBLE(g_object_ref(object_.get()))) : Node();
}

AtspiRole Node::role() const {
    if (!object_) {
        return ATSPI_ROLE_INVALID;
    }
    ErrorSink error;
    const AtspiRole role = atspi_accessible_get_role(object_.get(), error.out());
    return error.failed() ? ATSPI_ROLE_INVALID : role;
}

std::string Node::name() const {
    if (!object_) {
        return {};
    }
    ErrorSink error;
    return takeText(atspi_accessible_get_name(object_.get(), error.out()));
}

bool Node::has(AtspiStateType state) const {
    return States(*this).has(state);
}

int32_t Node::childCount() const {
    if (!object_) {
        return 0;
    }
    ErrorSink error;
    const gint count = atspi_accessible_get_child_count(object_.get(), error.out());
    return error.failed() || count < 0 ? 0 : count;
}

Node Node::child(int32_t index) const {
    if (!object_) {
        return {};
    }
    ErrorSink error;
    AtspiAccessible* c = atspi_accessible_get_child_at_index(object_.get(), index, error.out());
    return Node(error.failed() ? nullptr : c);
}

std::vector<Node> Node::children() const {
    std::vector<Node> out;
    const int32_t count = childCount();
    out.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        if (Node c = child(i)) {
            out.push_back(std::move(c));
        }
    }
    return out;
}

Node Node::parent() const {
    if (!object_) {
        return {};
    }
    ErrorSink error;
    AtspiAccessible* p = atspi_accessible_get_parent(object_.get(), error.out());
    return Node(error.failed() ? nullptr : p);
}

int64_t Node::processId() const {
    if (!object_) {
        return 0;
    }
    ErrorSink error;
    const guint pid = atspi_accessible_get_process_id(object_.get(), error.out());
    return error.failed() ? 0 : int64_t(pid);
}

GObjectPtr<AtspiAction> Node::action() const {
    return GObjectPtr<AtspiAction>(object_ ? atspi_accessible_get_action_iface(object_.get())
                                           : nullptr);
}

GObjectPtr<AtspiText> Node::text() const {
    return GObjectPtr<AtspiText>(object_ ? atspi_accessible_get_text_iface(object_.get())
                                         : nullptr);
}

GObjectPtr<AtspiEditableText> Node::editableText() const {
    return GObjectPtr<AtspiEditableText>(
        object_ ? atspi_accessible_get_editable_text_iface(object_.get()) : nullptr);
}

GObjectPtr<AtspiCollection> Node::collection() const {
    return GObjectPtr<AtspiCollection>(
        object_ ? atspi_accessible_get_collection_iface(object_.get()) : nullptr);
}

States::States(const Node& node)
    : set_(node ? atspi_accessible_get_state_set(node.get()) : nullptr) {}

bool States::has(AtspiStateType state) const {
    return set_ && atspi_state_set_contains(set_.get(), state);
}

Node searchShowing(const Node& root, const NodeTest& match, const NodeTest& enter) {
    constexpr int kSearchBudget = 3000;
    int budget = kSearchBudget;
    std::vector<Node> stack;
    stack.push_back(root.copy());
    while (!stack.empty() && budget-- > 0) {
        Node node = std::move(stack.back());
        stack.pop_back();
        const AtspiRole role = node.role();
        const States states(node);
        if (match(node, role, states)) {
            return node;
        }
        const bool isRoot = node.get() == root.get();
        if (!isRoot &&
            (!states.has(ATSPI_STATE_SHOWING) || (enter && !enter(node, role, states)))) {
            continue;
        }
        std::vector<Node> children = node.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(std::move(*it));
        }
    }
    return {};
}

bool activate(const Node& node) {
    GObjectPtr<AtspiAction> action = node.action();
    if (!action) {
        return false;
    }
    ErrorSink error;
    const gint count = atspi_action_get_n_actions(action.get(), error.out());
    if (error.failed() || count <= 0) {
        return false;
    }
    gint chosen = 0;
    static constexpr std::array<const char*, 3> kDefaults = {"click", "press", "activate"};
    for (gint i = 0; i < count; ++i) {
        ErrorSink nameError;
        const std::string name =
            takeText(atspi_action_get_action_name(action.get(), i, nameError.out()));
        bool known = false;
        for (const char* d : kDefaults) {
            known = known || g_ascii_strcasecmp(name.c_str(), d) == 0;
        }
        if (known) {
            chosen = i;
            break;
        }
    }
    ErrorSink doError;
    const gboolean done = atspi_action_do_action(action.get(), chosen, doError.out());
    return !doError.failed() && done;
}

}  // namespace qvhc::atspi
