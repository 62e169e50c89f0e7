#include "wlroots/virtual_keymap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qvhc {

namespace {

std::unique_ptr<VirtualKeymap> describe(XkbContext context, XkbKeymap keymap) {
    if (!keymap) {
        return nullptr;
    }
    char* text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text) {
        return nullptr;
    }
    auto result = std::make_unique<VirtualKeymap>();
    result->adopt(std::move(context), std::move(keymap), text);
    std::free(text);
    return result;
}

}  // namespace

void VirtualKeymap::adopt(XkbContext context, XkbKeymap keymap, const char* text) {
    context_ = std::move(context);
    keymap_ = std::move(keymap);
    text_ = text;
    // The highest keycode an X client can still read (XWayland's limit) that
    // the layout names and leaves empty.
    const uint32_t last = std::min<uint32_t>(xkb_keymap_max_keycode(keymap_.get()), 255);
    for (uint32_t kc = last; kc >= xkb_keymap_min_keycode(keymap_.get()) && kc >= 8; --kc) {
        if (xkb_keymap_num_layouts_for_key(keymap_.get(), kc) == 0 &&
            xkb_keymap_key_get_name(keymap_.get(), kc)) {
            spare_ = kc;
            break;
        }
    }
}

std::unique_ptr<VirtualKeymap> VirtualKeymap::fromDefaults() {
    XkbContext context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context) {
        return nullptr;
    }
    XkbKeymap keymap(
        xkb_keymap_new_from_names(context.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
    return describe(std::move(context), std::move(keymap));
}

std::unique_ptr<VirtualKeymap> VirtualKeymap::fromText(const std::string& text) {
    XkbContext context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context) {
        return nullptr;
    }
    XkbKeymap keymap(xkb_keymap_new_from_string(
        context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    return describe(std::move(context), std::move(keymap));
}

std::optional<VirtualKeymap::Place> VirtualKeymap::find(uint32_t keysym) const {
    std::optional<Place> best;
    xkb_keymap* k = keymap_.get();
    for (uint32_t kc = xkb_keymap_min_keycode(k); kc <= xkb_keymap_max_keycode(k); ++kc) {
        if (xkb_keymap_num_layouts_for_key(k, kc) == 0) {
            continue;
        }
        const uint32_t levels = xkb_keymap_num_levels_for_key(k, kc, 0);
        for (uint32_t level = 0; level < levels; ++level) {
            if (best && best->level <= level) {
                break;
            }
            const xkb_keysym_t* syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(k, kc, 0, level, &syms);
            if (n == 1 && syms[0] == keysym) {
                best = Place{kc, level};
                break;
            }
        }
    }
    return best;
}

std::string VirtualKeymap::withSpare(uint32_t keysym) const {
    const char* name = spare_ ? xkb_keymap_key_get_name(keymap_.get(), spare_) : nullptr;
    const size_t symbols = text_.find("xkb_symbols");
    const size_t end = symbols == std::string::npos ? symbols : text_.find("\n};", symbols);
    if (!name || end == std::string::npos) {
        return text_;
    }
    // A hexadecimal keysym: any value reads back, named or not.
    char entry[128];
    std::snprintf(entry, sizeof entry, "\n\tkey <%s> { [ 0x%08x ] };", name, keysym);
    std::string text = text_;
    text.insert(end, entry);
    return text;
}

}  // namespace qvhc
