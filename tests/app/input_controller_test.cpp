#include "app/input/input_controller.h"

#include <gtest/gtest.h>

#include "app/input/held_input.h"
#include "app/input/input_messages.h"
#include "app/stream_host_test.h"
#include "protocol/message_type.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::Script;

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(std::uint8_t(v));
    return out;
}

TEST(InputMessages, DecodeByTheirLayouts) {
    // Too short for their layouts: nothing.
    EXPECT_FALSE(decodePointer(bytes({1, 0, 2, 0})));
    EXPECT_FALSE(decodeScroll(bytes({0, 0, 0, 0, 1, 0, 1})));
    EXPECT_FALSE(decodeKey(bytes({0x41, 0, 0, 0})));
    EXPECT_FALSE(decodePen(bytes({0, 0, 0, 0, 0, 0, 0, 0, 0})));

    const auto pointer = decodePointer(bytes({0x34, 0x12, 2, 0, 0, 99}));  // extra byte ignored
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->x, 0x1234);
    EXPECT_EQ(pointer->y, 2);
    EXPECT_EQ(pointer->buttons, 0);

    const auto scroll = decodeScroll(bytes({9, 9, 9, 9, 0xFD, 0xFF, 0x78, 0x00}));
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->dx, -3);
    EXPECT_EQ(scroll->dy, 120);

    const auto key = decodeKey(bytes({0x00, 0xF6, 0x01, 0x01, 2}));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->keyCode, 0x0101F600u);
    EXPECT_TRUE(key->down) << "any byte but 0 is a press";
    EXPECT_FALSE(decodeKey(bytes({0x41, 0, 0, 0, 0}))->down);
}

TEST(InputMessages, PenPressureTiltAndEraser) {
    struct Case {
        Bytes payload;
        double pressure;
        int tiltX;
        bool eraser;
    } cases[] = {
        {bytes({1, 0, 2, 0, 0, 0xFF, 0xFF, 0, 0, 0}), -1.0, 0, false},  // no pressure flag
        {bytes({1, 0, 2, 0, 0, 0xFF, 0xFF, 0, 0, 2}), 1.0, 0, false},
        {bytes({1, 0, 2, 0, 1, 0x00, 0x00, 0xF6, 5, 3}), 0.0, -10, true},
    };
    for (const Case& c : cases) {
        const auto pen = decodePen(c.payload);
        ASSERT_TRUE(pen);
        EXPECT_DOUBLE_EQ(pen->pressure, c.pressure);
        EXPECT_EQ(pen->tiltX, c.tiltX);
        EXPECT_EQ(pen->eraser, c.eraser);
    }
}

TEST(InputMessages, TouchCountsAndPhases) {
    EXPECT_FALSE(decodeTouch({}));
    Bytes eleven = bytes({11});
    eleven.resize(1 + 6 * 11);
    EXPECT_FALSE(decodeTouch(eleven)) << "more than ten contacts";
    EXPECT_FALSE(decodeTouch(bytes({2, 1, 0, 5, 0, 6, 0}))) << "shorter than its count";
    EXPECT_EQ(decodeTouch(bytes({0}))->contacts.size(), 0u);
    const auto touch = decodeTouch(bytes({2, 1, 0, 5, 0, 6, 0, 2, 7, 0x10, 0x27, 1, 0}));
    ASSERT_TRUE(touch);
    EXPECT_EQ(touch->contacts,
              (std::vector<std::int32_t>{1, 0, 5, 6, 2, 3, 10000, 1}))  // phase 7 is a cancel
        << "id, phase, x, y per contact";
}

// Input over real connections to the injector of the scripted library.
class InputControllerTest : public test::StreamHostTest {
protected:
    void SetUp() override {
        StreamHostTest::SetUp();
        Script::reset();
    }
    // Sends the messages, then a clock probe whose reply says all were handled.
    void send(device::DeviceConnection& d, std::vector<std::pair<std::uint8_t, Bytes>> messages) {
        test::onDevice([&] {
            for (const auto& [type, payload] : messages)
                d.sendMessage(type, payload);
            d.sendMessage(msg::kClockProbe, Bytes(8, 0));
            while (auto m = d.receiveMessage(3s)) {
                if (m->type == msg::kClockReply)
                    return;
            }
        });
        // The library is called on the binding's own thread.
        core.input().waitUntilSent();
    }
    // Starts watching and waits for the picture (or its failure).
    void watch(device::DeviceConnection& d) {
        test::onDevice([&] {
            d.sendMessage(msg::kStreamStart, bytes({'{', '}'}));
            while (auto m = d.receiveMessage(3s)) {
                if (m->type == msg::kStreamStarted)
                    return;
            }
        });
    }
};

TEST_F(InputControllerTest, AViewersInputBecomesOneLibraryCallEach) {
    auto d = connectDevice();
    // Not a viewer yet: dropped.
    send(d, {{msg::kPointerEvent, bytes({1, 0, 2, 0, 1})},
             {msg::kKeyEvent, bytes({0x41, 0, 0, 0, 1})}});
    EXPECT_EQ(Script::calls("qvhc_pointer") + Script::calls("qvhc_key"), 0);

    watch(d);
    send(d, {{msg::kPointerEvent, bytes({10, 0, 20, 0, 5})},
             {msg::kPointerEvent, bytes({10, 0, 20, 0})},  // too short
             {msg::kScrollEvent, bytes({0, 0, 0, 0, 0xFF, 0xFF, 3, 0})},
             {msg::kKeyEvent, bytes({0xE3, 0xFF, 0, 0, 1})},
             {msg::kPenEvent, bytes({1, 0, 2, 0, 0, 0xFF, 0xFF, 0xF6, 4, 3})},
             {msg::kTouchEvent, bytes({1, 4, 9, 0x10, 0, 0x20, 0})},
             {msg::kGesture, bytes({1, 2, 3})}});
    EXPECT_EQ(Script::calls("qvhc_pointer"), 1);
    EXPECT_EQ(Script::lastArgs("qvhc_pointer"), (std::vector<std::int64_t>{10, 20, 5, 1280, 720}));
    EXPECT_EQ(Script::lastArgs("qvhc_scroll"), (std::vector<std::int64_t>{-1, 3}));
    EXPECT_EQ(Script::lastArgs("qvhc_key"), (std::vector<std::int64_t>{0xFFE3, 1}));
    EXPECT_EQ(Script::lastArgs("qvhc_pen"),
              (std::vector<std::int64_t>{1, 2, 0, 1'000'000, -10, 4, 1, 1280, 720}));
    EXPECT_EQ(Script::lastArgs("qvhc_touch"),
              (std::vector<std::int64_t>{1, 1280, 720, 4, 3, 16, 32}));
    EXPECT_EQ(server.connections().size(), 1u) << "malformed input never closes the connection";
}

TEST_F(InputControllerTest, AnInjectorThatWaitsHoldsNeitherTheLoopNorTheOrder) {
    auto d = connectDevice();
    watch(d);
    Script::hold("qvhc_key", true);
    Bytes probe(8, 0);
    std::chrono::steady_clock::duration echo{};
    test::onDevice([&] {
        for (int i = 0; i < 100; ++i) {
            d.sendMessage(msg::kKeyEvent, bytes({0x30 + i % 10, 0x04, 0, 1, 1}));
            d.sendMessage(msg::kKeyEvent, bytes({0x30 + i % 10, 0x04, 0, 1, 0}));
        }
        const auto sent = std::chrono::steady_clock::now();
        d.sendMessage(msg::kClockProbe, probe);
        while (auto m = d.receiveMessage(3s)) {
            if (m->type == msg::kClockReply) {
                echo = std::chrono::steady_clock::now() - sent;
                return;
            }
        }
    });
    EXPECT_GT(echo.count(), 0) << "the loop did not answer while the library held a key";
    EXPECT_LT(echo, 500ms);
    EXPECT_LE(Script::calls("qvhc_key"), 0);
    Script::hold("qvhc_key", false);
    core.input().waitUntilSent();
    EXPECT_EQ(Script::calls("qvhc_key"), 200);
    EXPECT_EQ(Script::lastArgs("qvhc_key"), (std::vector<std::int64_t>{0x01000439, 0}))
        << "the calls kept their order";
}

TEST_F(InputControllerTest, PointerPenAndTouchNeedARunningPicture) {
    Script::setStart(0, 0, 0, 0, 0);
    auto d = connectDevice();
    watch(d);  // a viewer whose capture failed
    send(d, {{msg::kPointerEvent, bytes({1, 0, 2, 0, 1})},
             {msg::kPenEvent, bytes({1, 0, 2, 0, 0, 0, 0, 0, 0, 0})},
             {msg::kTouchEvent, bytes({0})},
             {msg::kKeyEvent, bytes({0x41, 0, 0, 0, 1})}});
    EXPECT_EQ(
        Script::calls("qvhc_pointer") + Script::calls("qvhc_pen") + Script::calls("qvhc_touch"), 0);
    EXPECT_EQ(Script::calls("qvhc_key"), 1) << "keys need no picture";
}

TEST(HeldInput, ReleasesWhatTheViewerHoldsAndNoOtherDoes) {
    const HeldInput::Picture picture{1280, 720};
    HeldInput leaving;
    leaving.key({0xFFE3, true});  // Ctrl
    leaving.key({0xFFE1, true});  // Shift
    leaving.key({0x61, true});
    leaving.key({0x61, false});                     // released already
    leaving.pointer({30, 40, 1 | 4 | 8}, picture);  // left, right and a wheel pulse
    leaving.pen({5, 6, 0, 0.5, 1, 2, false}, picture);
    leaving.pen({7, 8, 1, 0.5, 1, 2, false}, picture);  // still in contact
    leaving.touch({{1, 0, 10, 11, 2, 0, 20, 21, 3, 0, 30, 31}}, picture);
    leaving.touch({{2, 2, 20, 21, 1, 1, 12, 13}}, picture);  // 2 lifted, 1 moved

    HeldInput alone;
    const HeldInput::Release all = leaving.release({&alone});
    EXPECT_EQ(all.keys, (std::vector<std::uint32_t>{0xFFE1, 0xFFE3}));
    ASSERT_TRUE(all.buttons);
    EXPECT_EQ(all.buttons->event.x, 30);
    EXPECT_EQ(all.buttons->event.buttons, 0) << "the wheel bits are never held";
    EXPECT_EQ(all.buttons->picture.width, 1280);
    ASSERT_TRUE(all.penUp);
    EXPECT_EQ(all.penUp->phase, 2);
    EXPECT_EQ(all.penUp->x, 7);
    EXPECT_EQ(all.touchCancels, (std::vector<std::int32_t>{1, 3, 12, 13, 3, 3, 30, 31}));

    // Another viewer holds Ctrl, the right button, the pen and contact 3.
    HeldInput stays;
    stays.key({0xFFE3, true});
    stays.pointer({0, 0, 4}, picture);
    stays.pen({1, 1, 0, -1.0, 0, 0, false}, picture);
    stays.touch({{3, 0, 1, 1}}, picture);
    const HeldInput::Release shared = leaving.release({&alone, &stays});
    EXPECT_EQ(shared.keys, (std::vector<std::uint32_t>{0xFFE1}));
    ASSERT_TRUE(shared.buttons);
    EXPECT_EQ(shared.buttons->event.buttons, 4) << "the other viewer's button stays down";
    EXPECT_FALSE(shared.penUp);
    EXPECT_EQ(shared.touchCancels, (std::vector<std::int32_t>{1, 3, 12, 13}));

    // Nothing held: nothing to send.
    HeldInput idle;
    idle.key({0xFFE3, true});
    idle.key({0xFFE3, false});
    idle.pointer({3, 4, 1}, picture);
    idle.pointer({3, 4, 0}, picture);
    idle.pen({1, 1, 0, -1.0, 0, 0, false}, picture);
    idle.pen({1, 1, 2, -1.0, 0, 0, false}, picture);
    EXPECT_TRUE(idle.empty());
    const HeldInput::Release none = idle.release({});
    EXPECT_TRUE(none.keys.empty());
    EXPECT_FALSE(none.buttons);
    EXPECT_FALSE(none.penUp);
}

// A viewer that drops, or stops watching, while holding Ctrl and the left
// button: the library is told to let both go where the pointer was.
TEST_F(InputControllerTest, WhatALeavingViewerHoldsIsReleased) {
    for (const bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "connection dropped" : "stopped watching");
        Script::reset();
        auto d = connectDevice();
        watch(d);
        send(d, {{msg::kKeyEvent, bytes({0xE3, 0xFF, 0, 0, 1})},
                 {msg::kPointerEvent, bytes({10, 0, 20, 0, 1})}});
        ASSERT_EQ(Script::calls("qvhc_key"), 1);
        if (drop) {
            test::onDevice([&] { d.close(); });
            ASSERT_TRUE(test::runUntil([&] { return server.connections().empty(); }));
        } else {
            send(d, {{msg::kStreamStop, {}}});
        }
        // The injector may run on a thread of its own.
        ASSERT_TRUE(test::runUntil([] { return Script::calls("qvhc_pointer") == 2; }));
        EXPECT_EQ(Script::calls("qvhc_key"), 2);
        EXPECT_EQ(Script::lastArgs("qvhc_key"), (std::vector<std::int64_t>{0xFFE3, 0}));
        EXPECT_EQ(Script::lastArgs("qvhc_pointer"),
                  (std::vector<std::int64_t>{10, 20, 0, 1280, 720}))
            << "released where it was, in the picture it was pressed in";
        if (!drop) {
            // Its key release, sent after it stopped, is dropped; nothing is sent twice.
            send(d, {{msg::kKeyEvent, bytes({0xE3, 0xFF, 0, 0, 0})}});
            EXPECT_EQ(Script::calls("qvhc_key"), 2);
            test::onDevice([&] { d.close(); });
            ASSERT_TRUE(test::runUntil([&] { return server.connections().empty(); }));
            test::runUntil([] { return false; }, 100ms);
            EXPECT_EQ(Script::calls("qvhc_key") + Script::calls("qvhc_pointer"), 4);
        }
    }
}

}  // namespace
}  // namespace qv
