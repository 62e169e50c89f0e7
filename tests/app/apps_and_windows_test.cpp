// Apps and windows for subscribed devices, over real sockets, with the host
// core library's lists, icons and launches scripted.
#include <gtest/gtest.h>

#include "app/desktop/apps_and_windows.h"
#include "app/stream_host_test.h"
#include "protocol/base64.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::onDevice;
using test::runUntil;
using test::Script;

const char* kWindows =
    R"([{"id":7,"pid":100,"app":"Editor","bundle":"/usr/bin/editor","title":"notes.txt","minimized":false},)"
    R"({"id":9,"pid":200,"app":"Term","bundle":"/usr/bin/term","title":"shell","minimized":true}])";
const char* kApps =
    R"([{"bundle":"/usr/bin/editor","name":"Editor","launch":"editor.desktop"},)"
    R"({"bundle":"/usr/bin/paint","name":"Paint","launch":"paint.desktop","rank":3}])";

class AppsAndWindowsTest : public test::StreamHostTest {
protected:
    void SetUp() override {
        Script::reset();
        StreamHostTest::SetUp();
        lists.setWindowInterval(30ms);
        server.setMessageHandler([this](ControlConnection& c, const ControlMessage& m) {
            if (m.type == msg::kAppsSubscribe)
                lists.handleSubscribe(c, m);
            else if (m.type == msg::kAppLaunch)
                lists.handleLaunch(c, m);
            else
                dispatcher.dispatch(c, m);
        });
        QObject::connect(&server, &HostServer::connectionClosed, &lists,
                         [this](ControlConnection& c) { lists.leave(c); });
        standing("qvhc_windows", kWindows);
        standing("qvhc_apps", kApps);
        icon("/usr/bin/editor", "EDITOR-PNG");
        icon("/usr/bin/term", "TERM-PNG");
        // paint has no icon
    }
    static void standing(const char* name, const std::string& document) {
        Script::fn<void (*)(const char*, std::int32_t, const char*)>("script_set_standing_result")(
            name, std::int32_t(document.size()), document.c_str());
    }
    static void icon(const std::string& bundle, const std::string& png) {
        standing(("qvhc_icon:" + bundle).c_str(), png);
    }
    static QString launches() {
        char text[1024] = {};
        const int n = Script::fn<int (*)(char*, int)>("script_launches")(text, sizeof text);
        return QString::fromUtf8(text, n);
    }

    // The next list message of `type` within the time, or nothing.
    std::optional<Json> next(device::DeviceConnection& d, std::uint8_t type,
                             std::chrono::milliseconds within = 1s) {
        const std::optional<ControlMessage> m = test::nextOfType(d, type, within);
        return m ? parseJsonObject(m->payload.span()) : std::nullopt;
    }
    void subscribe(device::DeviceConnection& d, std::uint8_t flag = 1) {
        onDevice([&] { d.sendMessage(msg::kAppsSubscribe, Bytes{flag}); });
    }

    bool locked = false;
    AppsAndWindows lists{core, &stream, clock, [this] { return locked; }};
};

std::string b64(const std::string& text) {
    return base64Encode(asBytes(text));
}

TEST_F(AppsAndWindowsTest, SubscribingSendsTheWindowsThenTheAppsWithEachIconOnce) {
    auto d = connectDevice();
    subscribe(d);
    const auto windows = next(d, msg::kWindowList);
    ASSERT_TRUE(windows);
    EXPECT_EQ(
        windows->dump(),
        Json::parse(
            R"({"windows":[{"id":7,"app":"Editor","bundle":"/usr/bin/editor","title":"notes.txt"},)"
            R"({"id":9,"app":"Term","bundle":"/usr/bin/term","title":"shell"}],)"
            R"("icons":{"/usr/bin/editor":")" +
            b64("EDITOR-PNG") + R"(","/usr/bin/term":")" + b64("TERM-PNG") + R"("}})")
            .dump());
    const auto apps = next(d, msg::kAppList);
    ASSERT_TRUE(apps);
    // Every value as text; the editor's icon went with the windows already.
    EXPECT_EQ((*apps)["apps"][1]["rank"], "3");
    EXPECT_EQ((*apps)["icons"], Json::object());
    EXPECT_TRUE(lists.timerRunning());

    // Nothing changed: the timer sends nothing.
    EXPECT_FALSE(next(d, msg::kWindowList, 200ms));

    // A second device gets the icons the first one already has; the first gets nothing again.
    auto second = connectDevice("127.0.0.1", "dev-2");
    subscribe(second);
    const auto theirs = next(second, msg::kWindowList);
    ASSERT_TRUE(theirs);
    EXPECT_EQ((*theirs)["icons"].size(), 2u);
    EXPECT_FALSE(next(d, msg::kWindowList, 200ms));
    // Each icon was made once for the whole host.
    EXPECT_EQ(Script::calls("qvhc_icon"), 3);  // editor, term, and paint (which has none)

    subscribe(d, 0);
    subscribe(second, 0);
    ASSERT_TRUE(runUntil([&] { return !lists.timerRunning(); }));
}

// Icons that take long to make: the lists wait for them, the host does not.
// Another device's ping is answered while the first subscription's icons
// are being made, and the lists arrive, with the icons, once they are.
TEST_F(AppsAndWindowsTest, MakingIconsNeverHoldsTheEventLoop) {
    Script::hold("qvhc_icon", true);
    auto d = connectDevice();
    auto other = connectDevice("127.0.0.1", "dev-2");
    subscribe(d);
    EXPECT_TRUE(onDevice([&] {
        other.sendMessage(msg::kPing);
        const auto pong = other.receiveMessage(2s);
        return pong && pong->type == msg::kPong;
    }));
    EXPECT_FALSE(next(d, msg::kWindowList, 200ms));
    Script::hold("qvhc_icon", false);
    const auto windows = next(d, msg::kWindowList);
    ASSERT_TRUE(windows);
    EXPECT_EQ((*windows)["icons"].size(), 2u);
    EXPECT_TRUE(next(d, msg::kAppList));
}

TEST_F(AppsAndWindowsTest, CapturingAWindowMakesItActiveForEveryone) {
    auto d = connectDevice();
    subscribe(d);
    ASSERT_TRUE(next(d, msg::kWindowList));
    onDevice(
        [&] { d.sendMessage(msg::kStreamStart, asBytes(std::string_view(R"({"window":7})"))); });
    const auto changed = next(d, msg::kWindowList, 2s);
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)["active"], 7);
    EXPECT_EQ((*changed)["icons"], Json::object());
}

TEST_F(AppsAndWindowsTest, NothingIsListedWhileLocked) {
    auto d = connectDevice();
    subscribe(d);
    ASSERT_TRUE(next(d, msg::kWindowList));
    locked = true;
    standing("qvhc_windows", "[]");
    EXPECT_FALSE(next(d, msg::kWindowList, 200ms));
    locked = false;
    const auto after = next(d, msg::kWindowList);
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)["windows"], Json::array());
}

TEST_F(AppsAndWindowsTest, LaunchStartsOnlyAnAppOfTheListForASubscriber) {
    auto outsider = connectDevice("127.0.0.1", "dev-out");
    onDevice([&] {
        outsider.sendMessage(msg::kAppLaunch, asBytes(std::string_view("/usr/bin/editor")));
    });
    auto d = connectDevice();
    subscribe(d);
    ASSERT_TRUE(next(d, msg::kAppList));
    for (const char* text :
         {"/usr/bin/nothing", "editor.desktop", "/usr/bin/paint", "/usr/bin/editor"})
        onDevice([&] { d.sendMessage(msg::kAppLaunch, asBytes(std::string_view(text))); });
    ASSERT_TRUE(runUntil([&] { return Script::calls("qvhc_launch") == 2; }));
    runUntil([] { return false; }, 100ms);
    EXPECT_EQ(launches(), "paint.desktop\neditor.desktop\n");
}

TEST_F(AppsAndWindowsTest, TheAppListIsReadAgainAfterAMinute) {
    auto d = connectDevice();
    subscribe(d);
    ASSERT_TRUE(next(d, msg::kAppList));
    subscribe(d);
    ASSERT_TRUE(next(d, msg::kAppList));
    EXPECT_EQ(Script::calls("qvhc_apps"), 1);
    clock.advance(AppsAndWindows::kAppCacheAge);
    subscribe(d);
    ASSERT_TRUE(next(d, msg::kAppList));
    EXPECT_EQ(Script::calls("qvhc_apps"), 2);
}

}  // namespace
}  // namespace qv
