// Window menus and the text bridge over real connections, with the host
// core library's menu documents and text states scripted.
#include <gtest/gtest.h>

#include "app/desktop/text_bridge.h"
#include "app/desktop/window_menus.h"
#include "app/stream_host_test.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"
#include "support/event_loop.h"
#include "support/qt_test_paths.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::Script;

class MenusAndTextTest : public test::StreamHostTest {
protected:
    void SetUp() override {
        Script::reset();
        StreamHostTest::SetUp();
        stream.setViewerHooks(StreamController::ViewerHooks{
            [this](ControlConnection& viewer) { text.viewerStarted(viewer); },
            [this] { text.viewersGone(); }});
        server.setMessageHandler([this](ControlConnection& c, const ControlMessage& m) {
            if (m.type == msg::kMenuRequest)
                menus.handleRequest(c, m);
            else if (m.type == msg::kMenuPick)
                menus.handlePick(c, m);
            else if (m.type == msg::kTextEdit)
                text.handleEdit(c, m);
            else
                dispatcher.dispatch(c, m);
        });
    }
    static void standing(const char* name, const std::string& document, bool present = true) {
        Script::fn<void (*)(const char*, std::int32_t, const char*)>("script_set_standing_result")(
            name, present ? std::int32_t(document.size()) : 0, document.c_str());
    }
    void send(device::DeviceConnection& d, std::uint8_t type, std::string_view payload) {
        test::onDevice([&] { d.sendMessage(type, asBytes(payload)); });
    }
    void watch(device::DeviceConnection& d) {
        test::onDevice([&] {
            d.sendMessage(msg::kStreamStart, asBytes(std::string_view("{}")));
            while (auto m = d.receiveMessage(3s)) {
                if (m->type == msg::kStreamStarted)
                    return;
            }
        });
    }
    // The payload of the next message of `type`, or nothing within the time.
    std::optional<std::string> next(device::DeviceConnection& d, std::uint8_t type,
                                    std::chrono::milliseconds within = 2s) {
        const std::optional<ControlMessage> m = test::nextOfType(d, type, within);
        return m ? std::optional(std::string(asText(m->payload.span()))) : std::nullopt;
    }
    static std::vector<std::int64_t> args(const char* name) { return Script::lastArgs(name); }

    TextBridge text{core, stream};
    WindowMenus menus{core, stream};
};

TEST_F(MenusAndTextTest, MenuRequestsOfAViewerAreAlwaysAnswered) {
    const std::string bar = R"({"id":4,"items":[{"title":"File","enabled":true,"items":[]}]})";
    auto outsider = connectDevice("127.0.0.1", "dev-out");
    send(outsider, msg::kMenuRequest, R"({"bar":true})");
    EXPECT_FALSE(next(outsider, msg::kMenuContent, 300ms));

    // A viewer whose capture failed has no picture.
    Script::setStart(0, 0, 0, 0, 0);
    auto d = connectDevice();
    watch(d);
    send(d, msg::kMenuRequest, R"({"x":5,"y":5})");
    EXPECT_EQ(next(d, msg::kMenuContent), R"({"items":[]})");
    EXPECT_EQ(Script::calls("qvhc_menu"), 0);
    // The menu bar is asked for even so.
    standing("qvhc_menu", bar);
    send(d, msg::kMenuRequest, R"({"bar":true})");
    EXPECT_EQ(next(d, msg::kMenuContent), bar);
    EXPECT_EQ(args("qvhc_menu"), (std::vector<std::int64_t>{0, 0, 0, 0, 1}));

    Script::setStart(1, 1280, 720, 0, 0);
    watch(d);
    struct Case {
        const char* request;
        std::string library;  // the library's text; "" for none
        std::string reply;
    } cases[] = {
        {R"({"x":5,"y":6})", R"({"id":5,"items":[]})", R"({"id":5,"items":[]})"},
        {R"({"x":5,"y":6})", "[1,2]", R"({"items":[]})"},
        {R"({"x":5,"y":6})", "", R"({"items":[]})"},
        {R"({"x":5.5,"y":6})", bar, R"({"items":[]})"},
        {"not json", bar, R"({"items":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        standing("qvhc_menu", c.library, !c.library.empty());
        send(d, msg::kMenuRequest, c.request);
        EXPECT_EQ(next(d, msg::kMenuContent), c.reply);
    }
    EXPECT_EQ(args("qvhc_menu"), (std::vector<std::int64_t>{5, 6, 1280, 720, 0}));
}

// A desktop whose accessibility interface does not answer: one read per
// connection waits in the library, every later request of that connection
// is answered at once with the empty menu, and the picture still stops
// while two reads wait (starts and stops have a thread of their own).
TEST_F(MenusAndTextTest, AStuckMenuReadHoldsOneRequestPerConnectionAndNeverTheCapture) {
    Script::setStart(1, 1280, 720, 0, 0);
    Script::hold("qvhc_menu", true);
    auto a = connectDevice();
    auto b = connectDevice("127.0.0.1", "dev-b");
    watch(a);
    watch(b);
    send(b, msg::kMenuRequest, R"({"bar":true})");
    for (int i = 0; i < 300; ++i) {
        send(a, msg::kMenuRequest, R"({"bar":true})");
    }
    int answeredAtOnce = 0;
    while (next(a, msg::kMenuContent, 1s) == R"({"items":[]})") {
        ++answeredAtOnce;
    }
    EXPECT_EQ(answeredAtOnce, 299);

    send(a, msg::kStreamStop, "{}");
    send(b, msg::kStreamStop, "{}");
    EXPECT_TRUE(test::runUntil([] { return !Script::running(); }));

    Script::hold("qvhc_menu", false);
    EXPECT_TRUE(next(a, msg::kMenuContent));
    EXPECT_TRUE(next(b, msg::kMenuContent));
    EXPECT_EQ(Script::calls("qvhc_menu"), 2);
}

// A library that cannot read menus at all (no export): the viewer is still
// answered, with the empty menu.
class MenusWithoutTheExport : public test::StreamHostTest {
protected:
    MenusWithoutTheExport()
        : StreamHostTest(qv::test::qBinPath("libqv_hostcore_scripted_without_menu.so")) {}
    void SetUp() override {
        StreamHostTest::SetUp();
        server.setMessageHandler([this](ControlConnection& c, const ControlMessage& m) {
            if (m.type == msg::kMenuRequest)
                menus.handleRequest(c, m);
            else
                dispatcher.dispatch(c, m);
        });
    }
    WindowMenus menus{core, stream};
};

TEST_F(MenusWithoutTheExport, RequestsAreAnsweredWithTheEmptyMenu) {
    auto d = connectDevice();
    test::onDevice([&] { d.sendMessage(msg::kStreamStart, asBytes(std::string_view("{}"))); });
    ASSERT_TRUE(test::nextOfType(d, msg::kStreamStarted, 3s));
    for (const std::string_view request : {R"({"bar":true})", R"({"x":5,"y":6})"}) {
        test::onDevice([&] { d.sendMessage(msg::kMenuRequest, asBytes(request)); });
        const std::optional<ControlMessage> reply = test::nextOfType(d, msg::kMenuContent, 2s);
        ASSERT_TRUE(reply) << request;
        EXPECT_EQ(asText(reply->payload.span()), R"({"items":[]})");
    }
}

TEST_F(MenusAndTextTest, OnlyWellFormedPicksOfAViewerReachTheLibrary) {
    auto d = connectDevice();
    send(d, msg::kMenuPick, R"({"id":3,"path":[0]})");
    watch(d);
    for (const char* pick :
         {R"({"id":3,"path":[1,"a"]})", R"({"id":"3","path":[1]})", R"({"id":3,"path":1})",
          R"({"id":3,"path":[4294967296]})", R"({"path":[1]})", "[3]"})
        send(d, msg::kMenuPick, pick);
    send(d, msg::kMenuPick, R"({"id":3,"path":[1,2]})");
    ASSERT_TRUE(test::runUntil([] { return Script::calls("qvhc_menu_pick") > 0; }));
    test::runUntil([] { return false; }, 100ms);
    EXPECT_EQ(Script::calls("qvhc_menu_pick"), 1);
    EXPECT_EQ(args("qvhc_menu_pick"), (std::vector<std::int64_t>{3, 1, 2}));

    // The library walks eight levels at most; a bad index past them still spoils the pick.
    send(d, msg::kMenuPick, R"({"id":4,"path":[0,1,2,3,4,5,6,7,8,"a"]})");
    send(d, msg::kMenuPick, R"({"id":5,"path":[0,1,2,3,4,5,6,7,8,9]})");
    ASSERT_TRUE(test::runUntil([] { return Script::calls("qvhc_menu_pick") > 1; }));
    test::runUntil([] { return false; }, 100ms);
    EXPECT_EQ(Script::calls("qvhc_menu_pick"), 2);
    EXPECT_EQ(args("qvhc_menu_pick"), (std::vector<std::int64_t>{5, 0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(MenusAndTextTest, EditRequestsAreSanitisedBeforeTheLibrary) {
    auto d = connectDevice();
    watch(d);
    struct Case {
        const char* request;
        std::vector<std::int64_t> call;  // a, b, c, d, then the text's UTF-16 units
    } cases[] = {
        {R"({"text":"abc","start":2,"end":1})", {-1, -1, -1, -1, 'a', 'b', 'c'}},
        {R"({"selStart":3,"selEnd":3})", {-1, -1, 3, 3}},
        {R"({"text":"x","start":0,"end":200001})", {-1, -1, -1, -1, 'x'}},
        {R"({"start":0,"end":4})", {-1, -1, -1, -1}},
        {R"({"text":7,"start":0,"end":4,"selStart":1,"selEnd":2})", {-1, -1, 1, 2}},
        {R"({"text":"\ud83d\ude00","start":1,"end":2,"selStart":0,"selEnd":200000})",
         {1, 2, 0, 200000, 0xD83D, 0xDE00}},
        // A leading zero-width no-break space is text, not a byte-order mark.
        {R"({"text":"\ufeffa"})", {-1, -1, -1, -1, 0xFEFF, 'a'}},
        {R"({"text":"","start":-1,"end":3,"selStart":2.0,"selEnd":3})", {-1, -1, -1, -1}},
    };
    int calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        send(d, msg::kTextEdit, c.request);
        ++calls;
        ASSERT_TRUE(test::runUntil([&] { return Script::calls("qvhc_text_edit") == calls; }));
        EXPECT_EQ(args("qvhc_text_edit"), c.call);
    }
    // Not an object: ignored.
    send(d, msg::kTextEdit, "\"text\"");
    send(d, msg::kTextEdit, R"({"text":"ok"})");
    ASSERT_TRUE(test::runUntil([&] { return Script::calls("qvhc_text_edit") == calls + 1; }));
    EXPECT_EQ(args("qvhc_text_edit"), (std::vector<std::int64_t>{-1, -1, -1, -1, 'o', 'k'}));
}

TEST_F(MenusAndTextTest, TextStateGoesToViewersOnlyWhenItChanges) {
    const std::string first = R"({"text":"ab","base":0,"start":1,"end":1})";
    const std::string second = R"({"text":"abc","base":0,"start":3,"end":3})";
    standing("qvhc_text_state", first);
    auto d = connectDevice();
    watch(d);
    EXPECT_TRUE(text.watching());
    EXPECT_EQ(next(d, msg::kTextState), first);
    // Readings every 150 ms find nothing new.
    EXPECT_FALSE(next(d, msg::kTextState, 500ms));
    EXPECT_GE(Script::calls("qvhc_text_state"), 2);

    standing("qvhc_text_state", second);
    EXPECT_EQ(next(d, msg::kTextState), second);
    // A viewer that joins now learns the last state with its start.
    auto other = connectDevice("127.0.0.1", "dev-2");
    watch(other);
    EXPECT_EQ(next(other, msg::kTextState, 100ms), second);

    // No field any more: one empty message each.
    standing("qvhc_text_state", "", false);
    EXPECT_EQ(next(d, msg::kTextState), "");
    EXPECT_EQ(next(other, msg::kTextState), "");
    EXPECT_FALSE(next(d, msg::kTextState, 400ms));
    // One that joins now hears "no field" at once, not after the next change.
    auto third = connectDevice("127.0.0.1", "dev-3");
    watch(third);
    EXPECT_EQ(next(third, msg::kTextState, 100ms), "");

    send(d, msg::kStreamStop, "");
    send(other, msg::kStreamStop, "");
    send(third, msg::kStreamStop, "");
    ASSERT_TRUE(test::runUntil([&] { return !text.watching(); }));
}

}  // namespace
}  // namespace qv
