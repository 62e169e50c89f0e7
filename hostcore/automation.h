#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvhc {

// An edit of the focused text field, in UTF-16 code units; -1 stands for an
// absent value.
struct TextEditRequest {
    int32_t replaceStart = -1;
    int32_t replaceEnd = -1;
    std::u16string text;
    int32_t selectStart = -1;
    int32_t selectEnd = -1;
};

// The injected input that automation needs: the right-click that opens a
// context menu, Escape and typing, and bringing the captured window to the
// front first.
class AutomationInput {
public:
    virtual ~AutomationInput() = default;
    virtual void rightClick(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // keysym as the input injector takes it.
    virtual void tapKey(int32_t keysym) = 0;
    virtual void focusCapturedWindow() = 0;
};

// The desktop's accessibility interface, as the automation worker drives it:
// created, used and destroyed on the worker thread only, so implementations
// need no locks.
class Automation {
public:
    virtual ~Automation() = default;
    // Lets the platform handle what arrived meanwhile (bus messages); called
    // every time the worker wakes.
    virtual void dispatchPending() = 0;
    // The menu document, or "null". With menuBar false right-clicks at
    // (x, y) of a width x height picture first.
    virtual std::string readMenu(int32_t x, int32_t y, int32_t width, int32_t height,
                                 bool menuBar) = 0;
    virtual void pickMenu(int32_t menuId, const std::vector<int32_t>& path) = 0;
    // The focused field's text-state document, or "null".
    virtual std::string textState() = 0;
    virtual void editText(const TextEditRequest& edit) = 0;
};

}  // namespace qvhc
