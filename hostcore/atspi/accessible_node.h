#pragma once

#include <atspi/atspi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvhc::atspi {

struct GObjectUnref {
    void operator()(void* object) const {
        if (object) {
            g_object_unref(object);
        }
    }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Owns the error of one call and frees it; callers only ask whether one came.
class ErrorSink {
public:
    ErrorSink() = default;
    ~ErrorSink() {
        if (error_) {
            g_error_free(error_);
        }
    }
    ErrorSink(const ErrorSink&) = delete;
    ErrorSink& operator=(const ErrorSink&) = delete;
    GError** out() { return &error_; }
    bool failed() const { return error_ != nullptr; }

private:
    GError* error_ = nullptr;
};

// Takes a string that the caller must g_free; null reads as empty.
std::string takeText(gchar* owned);

// One accessible object of another program, reached over the accessibility
// bus. Every read is a round trip to that program; a failure (the program
// went away, timed out or lacks the interface) reads as empty, zero or
// false, so callers degrade instead of handling errors.
class Node {
public:
    Node() = default;
    explicit Node(AtspiAccessible* owned) : object_(owned) {}
    static Node desktop();

    explicit operator bool() const { return object_ != nullptr; }
    AtspiAccessible* get() const { return object_.get(); }
    Node copy() const;

    AtspiRole role() const;
    std::string name() const;
    bool has(AtspiStateType state) const;
    int32_t childCount() const;
    Node child(int32_t index) const;
    std::vector<Node> children() const;
    Node parent() const;
    int64_t processId() const;

    GObjectPtr<AtspiAction> action() const;
    GObjectPtr<AtspiText> text() const;
    GObjectPtr<AtspiEditableText> editableText() const;
    GObjectPtr<AtspiCollection> collection() const;

private:
    GObjectPtr<AtspiAccessible> object_;
};

// A set of states read once, for several questions about one object.
class States {
public:
    States() = default;
    explicit States(const Node& node);
    bool has(AtspiStateType state) const;

private:
    GObjectPtr<AtspiStateSet> set_;
};

// Depth first below root (which is always entered) over showing objects,
// reading each object's role and states once; stops at the first that
// `match` takes. `enter` may keep the walk out of an object's children.
// Stops after a few thousand objects: a huge window (a table of thousands of
// cells) must not stall the caller.
using NodeTest = std::function<bool(const Node&, AtspiRole, const States&)>;
Node searchShowing(const Node& root, const NodeTest& match, const NodeTest& enter = {});

// Runs the object's default action ("click", "press", "activate" or else the
// first); false when it has none or the program refused.
bool activate(const Node& node);

}  // namespace qvhc::atspi
