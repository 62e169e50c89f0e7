#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qvhc {

struct XkbContextUnref {
    void operator()(xkb_context* p) const { xkb_context_unref(p); }
};
struct XkbKeymapUnref {
    void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
};
struct XkbStateUnref {
    void operator()(xkb_state* p) const { xkb_state_unref(p); }
};
using XkbContext = std::unique_ptr<xkb_context, XkbContextUnref>;
using XkbKeymap = std::unique_ptr<xkb_keymap, XkbKeymapUnref>;
using XkbState = std::unique_ptr<xkb_state, XkbStateUnref>;

// The keymap a virtual keyboard sends: the session's layout, and where each
// keysym sits on it. A character the layout has no key for goes onto a
// spare key: a keycode the layout names but gives no symbol, which the keymap
// then carries for as long as that character is the one typed.
class VirtualKeymap {
public:
    // The layout libxkbcommon's defaults name (the XKB_DEFAULT_* variables,
    // which wlroots compositors read for their own keyboards too); nullptr
    // when it does not compile.
    static std::unique_ptr<VirtualKeymap> fromDefaults();
    // A keymap in text form, as a compositor sends it.
    static std::unique_ptr<VirtualKeymap> fromText(const std::string& text);

    // A keysym's key in the first layout: its XKB keycode and shift level.
    struct Place {
        uint32_t keycode = 0;
        uint32_t level = 0;
    };
    // The lowest level it is on, then the lowest keycode.
    std::optional<Place> find(uint32_t keysym) const;

    const std::string& text() const { return text_; }
    xkb_keymap* keymap() const { return keymap_.get(); }
    // The spare key's XKB keycode; 0 when the layout has none.
    uint32_t spareKeycode() const { return spare_; }
    // The keymap's text with keysym on the spare key, on every level.
    std::string withSpare(uint32_t keysym) const;

    // For the factories: takes the compiled keymap and its text.
    void adopt(XkbContext context, XkbKeymap keymap, const char* text);

private:
    XkbContext context_;
    XkbKeymap keymap_;
    std::string text_;
    uint32_t spare_ = 0;
};

}  // namespace qvhc
