// Menus and text fields of a captured window through the built library, on
// an Xvfb managed by openbox with a private session bus: the window belongs
// to a GTK program (helpers/accessible_window.py) or its Qt counterpart
// (helpers/accessible_qt_window.cpp), which report from their own side
// which item ran and what their fields hold.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "accessible_window.h"
#include "host_core_library.h"

using namespace qvtest;

namespace {

class AccessibilityTest : public AccessibleDesktopSuite {
protected:
    void TearDown() override { lib.stop(); }

    // Captures the window: menus and fields are looked up in it.
    void capture(const AccessibleWindow& w) {
        ASSERT_TRUE(w.ok()) << "the GTK test window did not appear";
        int32_t hevc = -1;
        ASSERT_EQ(lib.startWindow(int64_t(w.id()), 1920, 1080, 10, 4'000'000, 0,
                                  Deliveries::callback(), &width, &height, &hevc),
                  1);
    }

    std::string menu(int32_t x, int32_t y, bool bar) {
        std::vector<char> buffer(1 << 20);
        const int32_t n =
            lib.menu(x, y, width, height, bar ? 1 : 0, buffer.data(), int32_t(buffer.size()));
        return n > 0 ? std::string(buffer.data(), size_t(n)) : std::string();
    }

    void pick(int32_t id, const std::vector<int32_t>& path) {
        lib.menuPick(id, path.data(), int32_t(path.size()));
    }

    static int32_t idOf(const std::string& document) {
        return nlohmann::json::parse(document).at("id").get<int32_t>();
    }

    std::string textState() {
        std::vector<char> buffer(524288);
        const int32_t n = lib.textState(buffer.data(), int32_t(buffer.size()));
        return n > 0 ? std::string(buffer.data(), size_t(n)) : std::string();
    }

    // Waits until the snapshot (refreshed every 150 ms while asked for)
    // satisfies done.
    template <typename F>
    bool stateBecomes(F done, std::string* last) {
        return eventually(
            [&] {
                *last = textState();
                return done(*last);
            },
            5000);
    }

    void edit(int32_t a, int32_t b, const std::u16string& text, int32_t c, int32_t d) {
        std::vector<uint16_t> units(text.begin(), text.end());
        units.push_back(0);
        lib.textEdit(a, b, units.data(), int32_t(text.size()), c, d);
    }

    HostCoreLibrary& lib = HostCoreLibrary::get();
    int32_t width = 0;
    int32_t height = 0;
};

// The same window made with each toolkit: GTK and Qt lay menus out
// differently on the bus (Qt hides a drop-down's items until it opens).
class ToolkitTest : public AccessibilityTest, public ::testing::WithParamInterface<Toolkit> {
protected:
    void SetUp() override {
        AccessibilityTest::SetUp();
        // Qt joins the accessibility bus only when assistive technology was
        // announced before it started: the host core announces it as its
        // automation worker starts, which a menu read waits for.
        if (GetParam() == Toolkit::Qt) {
            menu(0, 0, true);
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Toolkits, ToolkitTest, ::testing::Values(Toolkit::Gtk, Toolkit::Qt),
                         [](const auto& info) { return std::string(toolkitName(info.param)); });

TEST_P(ToolkitTest, MenuBarDocumentIsExactAndAPickRunsTheItemOnce) {
    AccessibleWindow w(GetParam());
    capture(w);
    const std::string document = menu(0, 0, true);
    const int32_t id = idOf(document);
    EXPECT_EQ(document, "{\"id\":" + std::to_string(id) +
                            ",\"items\":[{\"title\":\"File\",\"enabled\":true,\"items\":["
                            "{\"title\":\"New\",\"enabled\":true},"
                            "{\"separator\":true},"
                            "{\"title\":\"Word wrap\",\"enabled\":true,\"checked\":true},"
                            "{\"title\":\"Print\",\"enabled\":false},"
                            "{\"title\":\"Recent\",\"enabled\":true,\"items\":[]},"
                            "{\"title\":\"Say \\\"hi\\\"\\\\now\",\"enabled\":true}]},"
                            "{\"title\":\"Edit\",\"enabled\":true,\"items\":["
                            "{\"title\":\"Copy\",\"enabled\":true}]}]}");

    pick(id, {0, 0});
    EXPECT_EQ(w.nextPick(5000), "New");

    // The same id again is stale, and so is a submenu, which cannot be
    // entered: neither runs anything. Tasks run in order, so the next item
    // that runs must be the one picked from a fresh read.
    pick(id, {1, 0});
    const int32_t second = idOf(menu(0, 0, true));
    EXPECT_GT(second, id);
    pick(second, {0, 4, 0});
    const int32_t third = idOf(menu(0, 0, true));
    pick(third, {1, 0});
    EXPECT_EQ(w.nextPick(5000), "Copy");
}

// A range edit of the focused field through its editing interface.
TEST_P(ToolkitTest, ARangeEditReplacesTheFocusedFieldsText) {
    AccessibleWindow w(GetParam());
    capture(w);
    const auto textBecomes = [&](const std::string& text) {
        return eventually([&] { return nlohmann::json::parse(w.read())["text"] == text; }, 5000);
    };
    ASSERT_TRUE(w.command(R"({"focus": "entry", "set": "hello world", "caret": 0})"));
    std::string state;
    ASSERT_TRUE(stateBecomes(
        [](const std::string& s) {
            return s == R"({"text":"hello world","base":0,"start":0,"end":0})";
        },
        &state))
        << state;
    edit(6, 11, u"there", -1, -1);
    EXPECT_TRUE(textBecomes("hello there")) << w.read();
    edit(0, 6, u"", -1, -1);
    EXPECT_TRUE(textBecomes("there")) << w.read();
}

// Qt's drop-downs are opened to be read and closed again with a key that
// goes through the X server, while the next one is opened over the bus. The
// Qt window here gets that key late: when the next drop-down shows, or after
// 200 ms. Opening the next one before the last has closed would hand it the
// key and read it empty.
TEST_F(AccessibilityTest, AClosingKeyThatComesLateDoesNotEmptyTheNextDropDown) {
    menu(0, 0, true);  // announces assistive technology before Qt starts
    AccessibleWindow w({"--late-escape"}, Toolkit::Qt);
    capture(w);
    const nlohmann::json bar = nlohmann::json::parse(menu(0, 0, true));
    ASSERT_EQ(bar["items"].size(), 2u) << bar.dump();
    EXPECT_EQ(bar["items"][0]["items"].size(), 6u) << bar.dump();
    EXPECT_EQ(bar["items"][1]["items"], nlohmann::json::parse(R"([{"title":"Copy","enabled":true}])"))
        << bar.dump();
}

TEST_F(AccessibilityTest, ContextMenuAtAPointIsReadAndPicked) {
    AccessibleWindow w;
    capture(w);
    // The free area at the bottom of the picture opens the context menu.
    const std::string document = menu(width / 2, height - 40, false);
    ASSERT_FALSE(document.empty());
    const int32_t id = idOf(document);
    EXPECT_EQ(document, "{\"id\":" + std::to_string(id) +
                            ",\"items\":[{\"title\":\"Cut\",\"enabled\":true},"
                            "{\"title\":\"Paste\",\"enabled\":true},{\"separator\":true},"
                            "{\"title\":\"Delete\",\"enabled\":true}]}");
    pick(id, {1});
    EXPECT_EQ(w.nextPick(5000), "Paste");
}

TEST_F(AccessibilityTest, WithoutACapturedWindowThereIsNoMenuBar) {
    AccessibleWindow w;
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(menu(0, 0, true), "null");
}

// A JSON string holding UTF-16 text, through JSON's own \u escapes (which
// pair surrogates the standard way), so that no converter of ours is trusted.
nlohmann::json jsonText(std::u16string_view text) {
    std::string literal = "\"";
    char unit[8];
    for (char16_t u : text) {
        std::snprintf(unit, sizeof unit, "\\u%04x", unsigned(u));
        literal += unit;
    }
    return nlohmann::json::parse(literal + "\"");
}

// Text states of long values: the excerpt keeps 2000 units either side of
// the selection, and an edge never splits a surrogate pair.
TEST_F(AccessibilityTest, LongValuesAreSentAsAnExcerptAroundTheCaret) {
    AccessibleWindow w;
    capture(w);
    std::u16string digits;
    for (int i = 0; i < 10000; ++i) {
        digits += char16_t(u'0' + i % 10);
    }
    // U+1F600 as the pair D83D DE00 on each edge of the excerpt: units
    // 2999-3000 and 6999-7000 with the caret at unit 5000.
    std::u16string astral = digits;
    astral.replace(2999, 2, u"\U0001F600");
    astral.replace(6999, 2, u"\U0001F600");
    struct Case {
        const char* name;
        std::u16string value;
        int caretCharacters;
        size_t base, limit;
    } cases[] = {
        {"plain", digits, 5000, 3000, 7000},
        // One pair lies before the caret, so GTK counts it at character 4999.
        {"pairs on both edges", astral, 4999, 2999, 7001},
    };
    ASSERT_TRUE(w.command(R"({"focus": "entry"})"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(w.command(
            nlohmann::json{{"set", jsonText(c.value)}, {"caret", c.caretCharacters}}.dump()));
        std::string state;
        ASSERT_TRUE(stateBecomes(
            [&](const std::string& s) {
                return s.find("\"base\":" + std::to_string(c.base)) != std::string::npos;
            },
            &state))
            << state.substr(0, 200);
        const nlohmann::json parsed = nlohmann::json::parse(state);
        EXPECT_EQ(parsed["start"], 5000);
        EXPECT_EQ(parsed["end"], 5000);
        EXPECT_EQ(parsed["text"], jsonText(c.value.substr(c.base, c.limit - c.base)));
    }
}

TEST_F(AccessibilityTest, OverLongValuesPasswordAndReadOnlyFieldsAreNeverReported) {
    AccessibleWindow w;
    capture(w);
    std::string state;
    // GTK's entries stop at 65,535 characters; the text view takes any.
    ASSERT_TRUE(w.command(R"({"focus": "view"})"));
    ASSERT_TRUE(w.command(nlohmann::json{{"set", std::string(200000, 'a')}, {"caret", 0}}.dump()));
    ASSERT_TRUE(stateBecomes(
        [](const std::string& s) { return s.find("\"end\":0") != std::string::npos; }, &state));
    ASSERT_TRUE(w.command(nlohmann::json{{"set", std::string(200001, 'a')}, {"caret", 0}}.dump()));
    EXPECT_TRUE(stateBecomes([](const std::string& s) { return s == "null"; }, &state));

    ASSERT_TRUE(w.command(R"({"focus": "entry", "set": "visible", "caret": 3})"));
    ASSERT_TRUE(stateBecomes(
        [](const std::string& s) {
            return s == R"({"text":"visible","base":0,"start":3,"end":3})";
        },
        &state))
        << state.substr(0, 200);
    ASSERT_TRUE(w.command(R"({"focus": "password", "set": "secret", "caret": 6})"));
    EXPECT_TRUE(stateBecomes([](const std::string& s) { return s == "null"; }, &state));
    edit(0, 6, u"x", -1, -1);
    // A menu read waits for the worker, so the edit above has been handled.
    menu(0, 0, true);
    EXPECT_EQ(nlohmann::json::parse(w.read())["text"], "secret");

    ASSERT_TRUE(w.command(R"({"focus": "readonly", "set": "fixed", "caret": 0})"));
    EXPECT_TRUE(stateBecomes([](const std::string& s) { return s == "null"; }, &state));
}

TEST_F(AccessibilityTest, EditsReplaceARangeAndSetTheSelection) {
    AccessibleWindow w;
    capture(w);
    ASSERT_TRUE(w.command(R"({"focus": "entry", "set": "hello \ud83d\ude00 world", "caret": 0})"));
    // Units: "hello " 0-5, the pair 6-7, " world" 8-13; GTK counts the pair
    // as one character, so the world starts at its character 8.
    edit(9, 14, u"there", -1, -1);
    menu(0, 0, true);
    nlohmann::json read = nlohmann::json::parse(w.read());
    EXPECT_EQ(read["text"], "hello \xF0\x9F\x98\x80 there");
    EXPECT_EQ(read["start"], 13);

    // A replaced range puts the caret after the insertion, whatever selection came with it.
    edit(0, 5, u"hi", 0, 3);
    menu(0, 0, true);
    read = nlohmann::json::parse(w.read());
    EXPECT_EQ(read["text"], "hi \xF0\x9F\x98\x80 there");
    EXPECT_EQ(read["start"], 2);
    EXPECT_EQ(read["end"], 2);

    // No text: the range is left alone and only the selection moves.
    edit(-1, -1, u"", 3, 5);
    menu(0, 0, true);
    read = nlohmann::json::parse(w.read());
    EXPECT_EQ(read["text"], "hi \xF0\x9F\x98\x80 there");
    EXPECT_EQ(read["start"], 3);
    EXPECT_EQ(read["end"], 4);

    // An empty replacement deletes; a range past the end does nothing.
    edit(0, 3, u"", -1, -1);
    edit(0, 99, u"gone", -1, -1);
    menu(0, 0, true);
    EXPECT_EQ(nlohmann::json::parse(w.read())["text"], "\xF0\x9F\x98\x80 there");
}

}  // namespace
