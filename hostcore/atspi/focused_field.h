#pragma once

#include <string>

#include "atspi/accessible_node.h"
#include "automation.h"

namespace qvhc::atspi {

// The text field that has the keyboard focus inside one program, when it is
// one a device may edit: never a password field, never read-only.
class FocusedField {
public:
    static FocusedField find(const Node& application);

    explicit operator bool() const { return static_cast<bool>(node_); }
    // The text-state document, "null" for an over-long value.
    std::string state() const;
    void edit(const TextEditRequest& edit, AutomationInput& input) const;

private:
    explicit FocusedField(Node node) : node_(std::move(node)) {}
    std::u16string value() const;
    // Selects [start, end) given in UTF-16 units of value; an empty range
    // places the caret.
    bool select(std::u16string_view value, size_t start, size_t end) const;

    Node node_;
};

}  // namespace qvhc::atspi
