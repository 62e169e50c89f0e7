#include "atspi/focused_field.h"

#include <X11/keysym.h>

#include <array>

#include "character_keysym.h"
#include "text_state.h"
#include "utf16_text.h"

namespace qvhc::atspi {

namespace {

// The focused object through the toolkit's own search where it offers one
// (one round trip), else by walking the showing objects.
Node focusedIn(const Node& application) {
    if (GObjectPtr<AtspiCollection> collection = application.collection()) {
        GArray* states = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
        const AtspiStateType focused = ATSPI_STATE_FOCUSED;
        g_array_append_val(states, focused);
        GObjectPtr<AtspiStateSet> set(atspi_state_set_new(states));
        g_array_free(states, TRUE);
        GObjectPtr<AtspiMatchRule> rule(atspi_match_rule_new(
            set.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
            ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
        ErrorSink error;
        GArray* found = atspi_collection_get_matches(collection.get(), rule.get(),
                                                     ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE,
                                                     error.out());
        if (!error.failed() && found) {
            Node first;
            for (guint i = 0; i < found->len; ++i) {
                Node node(g_array_index(found, AtspiAccessible*, i));
                if (!first) {
                    first = std::move(node);
                }
            }
            g_array_free(found, TRUE);
            return first;
        }
        if (found) {
            g_array_free(found, TRUE);
        }
    }
    return searchShowing(application, [](const Node&, AtspiRole, const States& states) {
        return states.has(ATSPI_STATE_FOCUSED);
    });
}

int32_t keysymOf(char32_t point) {
    if (point == U'\n') {
        return XK_Return;
    }
    if (point == U'\t') {
        return XK_Tab;
    }
    return characterKeysym(point);
}

// Types text through the input injector: carriage returns skipped, line
// feeds as Return, a surrogate pair as its one character.
void typeText(std::u16string_view text, AutomationInput& input) {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t point = text[i];
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            point = 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
            continue;
        }
        if (point == U'\r') {
            continue;
        }
        if (const int32_t keysym = keysymOf(point); keysym != 0) {
            input.tapKey(keysym);
        }
    }
}

}  // namespace

FocusedField FocusedField::find(const Node& application) {
    Node node = focusedIn(application);
    if (!node || node.role() == ATSPI_ROLE_PASSWORD_TEXT || !node.text()) {
        return FocusedField(Node());
    }
    const States states(node);
    if (!states.has(ATSPI_STATE_EDITABLE) || states.has(ATSPI_STATE_READ_ONLY)) {
        return FocusedField(Node());
    }
    return FocusedField(std::move(node));
}

std::u16string FocusedField::value() const {
    GObjectPtr<AtspiText> text = node_.text();
    if (!text) {
        return {};
    }
    ErrorSink error;
    return utf8ToUtf16(takeText(atspi_text_get_text(text.get(), 0, -1, error.out())));
}

std::string FocusedField::state() const {
    GObjectPtr<AtspiText> text = node_.text();
    if (!text) {
        return "null";
    }
    {
        // A character is one or two units: more characters than the limit
        // means too long without fetching the whole value.
        ErrorSink error;
        const gint characters = atspi_text_get_character_count(text.get(), error.out());
        if (error.failed() || characters < 0 || size_t(characters) > kMaxTextStateUnits) {
            return "null";
        }
    }
    const std::u16string whole = value();
    std::optional<TextSelection> selection;
    ErrorSink countError;
    const gint selections = atspi_text_get_n_selections(text.get(), countError.out());
    if (!countError.failed() && selections > 0) {
        ErrorSink error;
        AtspiRange* range = atspi_text_get_selection(text.get(), 0, error.out());
        if (!error.failed() && range && range->start_offset >= 0) {
            const size_t a = size_t(range->start_offset);
            const size_t b = size_t(std::max(range->start_offset, range->end_offset));
            selection =
                TextSelection{unitsBeforeCharacter(whole, a), unitsBeforeCharacter(whole, b)};
        }
        g_free(range);
    } else if (!countError.failed()) {
        ErrorSink error;
        const gint caret = atspi_text_get_caret_offset(text.get(), error.out());
        if (!error.failed() && caret >= 0) {
            const size_t at = unitsBeforeCharacter(whole, size_t(caret));
            selection = TextSelection{at, at};
        }
    }
    return textStateJson(whole, selection);
}

bool FocusedField::select(std::u16string_view value, size_t start, size_t end) const {
    GObjectPtr<AtspiText> text = node_.text();
    if (!text) {
        return false;
    }
    const gint a = gint(charactersBeforeUnit(value, start));
    const gint b = gint(charactersBeforeUnit(value, end));
    if (a == b) {
        // A caret: any selection goes with it.
        ErrorSink error;
        const gint selections = atspi_text_get_n_selections(text.get(), error.out());
        for (gint i = selections - 1; !error.failed() && i >= 0; --i) {
            ErrorSink removeError;
            atspi_text_remove_selection(text.get(), i, removeError.out());
        }
        ErrorSink caretError;
        return atspi_text_set_caret_offset(text.get(), a, caretError.out()) && !caretError.failed();
    }
    ErrorSink countError;
    const gint selections = atspi_text_get_n_selections(text.get(), countError.out());
    ErrorSink error;
    const gboolean done = !countError.failed() && selections > 0
                              ? atspi_text_set_selection(text.get(), 0, a, b, error.out())
                              : atspi_text_add_selection(text.get(), a, b, error.out());
    return done && !error.failed();
}

void FocusedField::edit(const TextEditRequest& edit, AutomationInput& input) const {
    const int32_t a = edit.replaceStart;
    const int32_t b = edit.replaceEnd;
    const int32_t c = edit.selectStart;
    const int32_t d = edit.selectEnd;
    if (a >= 0 && a <= b) {
        const std::u16string whole = value();
        if (GObjectPtr<AtspiEditableText> editable = node_.editableText()) {
            if (whole.size() < size_t(b)) {
                return;
            }
            const gint from = gint(charactersBeforeUnit(whole, size_t(a)));
            const gint to = gint(charactersBeforeUnit(whole, size_t(b)));
            bool replaced = true;
            if (from < to) {
                ErrorSink error;
                replaced = atspi_editable_text_delete_text(editable.get(), from, to, error.out()) &&
                           !error.failed();
            }
            if (replaced && !edit.text.empty()) {
                const std::string inserted = utf16ToUtf8(edit.text);
                ErrorSink error;
                replaced = atspi_editable_text_insert_text(editable.get(), from, inserted.c_str(),
                                                           gint(inserted.size()), error.out()) &&
                           !error.failed();
            }
            // The caret goes where typing would have left it; the selection
            // asked for counts only when the range could not be replaced.
            const std::u16string after = value();
            const size_t caret = size_t(a) + edit.text.size();
            if (replaced || c < 0 || c > d) {
                select(after, caret, caret);
                return;
            }
        } else {
            // Without an editing interface the replacement is typed over a
            // selection; the keystrokes land later, so no selection follows.
            if (whole.size() < size_t(b) || !select(whole, size_t(a), size_t(b))) {
                return;
            }
            input.focusCapturedWindow();
            if (edit.text.empty() && a < b) {
                input.tapKey(XK_BackSpace);
            } else {
                typeText(edit.text, input);
            }
            return;
        }
    }
    if (c >= 0 && c <= d) {
        const std::u16string whole = value();
        select(whole, std::min<size_t>(size_t(c), whole.size()),
               std::min<size_t>(size_t(d), whole.size()));
    }
}

}  // namespace qvhc::atspi
