// The pen and touch devices write their events into one end of a pipe; the
// test reads back the exact input_event sequence (times aside).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "input.h"
#include "linux/uinput_device.h"
#include "linux/uinput_pen.h"
#include "linux/uinput_touch.h"

namespace {

using Strings = std::vector<std::string>;

// Turns an event into "NAME=value" so that a failed comparison reads as text. A pair missing from
// the table becomes "type:code=value", for example "1:272=1", so an unexpected event still shows
// up in the sequence. EV_SYN events carry no value in the text.
std::string describe(const input_event& e) {
    static const std::map<std::pair<int, int>, const char*> names = {
        {{EV_SYN, SYN_REPORT}, "SYN"},
        {{EV_ABS, ABS_X}, "X"},
        {{EV_ABS, ABS_Y}, "Y"},
        {{EV_ABS, ABS_PRESSURE}, "P"},
        {{EV_ABS, ABS_TILT_X}, "TX"},
        {{EV_ABS, ABS_TILT_Y}, "TY"},
        {{EV_KEY, BTN_TOOL_PEN}, "PEN"},
        {{EV_KEY, BTN_TOOL_RUBBER}, "RUBBER"},
        {{EV_KEY, BTN_TOUCH}, "TOUCH"},
        {{EV_ABS, ABS_MT_SLOT}, "SLOT"},
        {{EV_ABS, ABS_MT_TRACKING_ID}, "ID"},
        {{EV_ABS, ABS_MT_POSITION_X}, "MX"},
        {{EV_ABS, ABS_MT_POSITION_Y}, "MY"},
        {{EV_ABS, ABS_MT_TOUCH_MAJOR}, "MAJOR"},
    };
    const auto it = names.find({e.type, e.code});
    const std::string name =
        it != names.end() ? it->second : std::to_string(e.type) + ":" + std::to_string(e.code);
    return e.type == EV_SYN ? name : name + "=" + std::to_string(e.value);
}

// A device writing into a pipe whose other end the test reads.
class PipeDevice {
public:
    // A constructor cannot use ASSERT_TRUE, so a failed pipe2 just leaves both descriptors unset
    // and each test asks ok() first.
    PipeDevice() {
        int fds[2] = {-1, -1};
        // O_NONBLOCK is what ends the loop in events(): the device keeps the write end open, so a
        // blocking read on the drained pipe would wait forever.
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            read_ = qvhc::UniqueFd(fds[0]);
            write_ = qvhc::UniqueFd(fds[1]);
        }
    }
    bool ok() const { return read_.valid(); }
    // Moves the write end out, so it can be called once per PipeDevice; the returned device owns
    // that end from then on.
    std::unique_ptr<qvhc::UinputDevice> device() {
        return qvhc::UinputDevice::wrap(std::move(write_));
    }

    // Everything written since the last call.
    Strings events() {
        Strings seen;
        input_event e{};
        // Stops at the first read that is not one whole event, normally -1 with EAGAIN once the
        // pipe is empty. The cast keeps the comparison signed.
        while (::read(read_.get(), &e, sizeof e) == ssize_t(sizeof e)) {
            seen.push_back(describe(e));
        }
        return seen;
    }

private:
    // Must stay open while the device writes, since writing to a pipe without a reader raises
    // SIGPIPE. The tests declare the PipeDevice before the pen or touch object, so it is destroyed
    // after it.
    qvhc::UniqueFd read_;
    qvhc::UniqueFd write_;
};

// The largest positions are one less, 999 and 799: the tests expect y 5000 and y 900 both to come
// out as 799.
constexpr int32_t kScreenWidth = 1000;
constexpr int32_t kScreenHeight = 800;

// The arguments of pen() in order. As the expected events show, phase 0 is down, 1 move, 2 up, 3
// hover, and other values such as 4 or -1 take the pen out of range. A negative pressure means
// none was reported.
struct PenCall {
    int32_t x, y, phase;
    double pressure;
    int32_t tiltX, tiltY;
    bool eraser;
};

}  // namespace

TEST(UinputPen, StrokeSendsToolTipPressureAndTilt) {
    PipeDevice pipe;
    ASSERT_TRUE(pipe.ok());
    qvhc::UinputPen pen(pipe.device(), kScreenWidth, kScreenHeight);
    struct Step {
        const char* name;
        PenCall call;
        Strings want;
    };
    // One pen, step after step: each step starts where the last one left it.
    const Step steps[] = {
        {"hover comes into range without pressure",
         {10, 20, 3, 0.3, 0, 0, false},
         {"X=10", "Y=20", "P=0", "TX=0", "TY=0", "PEN=1", "SYN"}},
        {"down touches",
         {11, 21, 0, 0.5, 30, -45, false},
         {"X=11", "Y=21", "P=512", "TX=30", "TY=-45", "TOUCH=1", "SYN"}},
        {"down while touching updates",
         {12, 22, 0, 0.25, 30, -45, false},
         {"X=12", "Y=22", "P=256", "TX=30", "TY=-45", "SYN"}},
        {"move without pressure presses at half strength",
         {13, 23, 1, -1.0, 0, 0, false},
         {"X=13", "Y=23", "P=512", "TX=0", "TY=0", "SYN"}},
        {"up lifts and stays in range",
         {14, 24, 2, 0.8, 0, 0, false},
         {"X=14", "Y=24", "P=0", "TX=0", "TY=0", "TOUCH=0", "SYN"}},
        {"move after up does not touch",
         {15, 25, 1, 0.8, 0, 0, false},
         {"X=15", "Y=25", "P=0", "TX=0", "TY=0", "SYN"}},
        {"other phase leaves range",
         {16, 26, 4, 0.8, 0, 0, false},
         {"X=16", "Y=26", "P=0", "TX=0", "TY=0", "PEN=0", "SYN"}},
        {"out of range stays out",
         {17, 27, -1, 0.8, 0, 0, false},
         {"X=17", "Y=27", "P=0", "TX=0", "TY=0", "SYN"}},
        {"eraser down straight from out of range",
         {18, 28, 0, 1.0, 0, 0, true},
         {"X=18", "Y=28", "P=1024", "TX=0", "TY=0", "RUBBER=1", "TOUCH=1", "SYN"}},
        {"turned round mid-stroke: the eraser leaves before the tip comes",
         {19, 29, 1, 0.5, 0, 0, false},
         {"P=0", "TOUCH=0", "RUBBER=0", "SYN", "X=19", "Y=29", "P=512", "TX=0", "TY=0", "PEN=1",
          "TOUCH=1", "SYN"}},
        {"off the screen and over-tilted: pinned to the axes",
         {-5, 5000, 1, 0.5, 120, -200, false},
         {"X=0", "Y=799", "P=512", "TX=90", "TY=-90", "SYN"}},
    };
    // The order of the steps matters, because TOUCH and PEN or RUBBER are expected only when they
    // change. events() drains the pipe, so each comparison sees just its own step's output.
    for (const Step& s : steps) {
        const PenCall& c = s.call;
        EXPECT_TRUE(pen.pen(c.x, c.y, c.phase, c.pressure, c.tiltX, c.tiltY, c.eraser));
        EXPECT_EQ(pipe.events(), s.want) << s.name;
    }
}

// Pressure is scaled by 1024 and truncated: 0.9999 gives 1023.9 and is sent as 1023. Values above
// 1 are capped at 1024, while NaN and even a tiny negative value count as unknown and give half,
// 512.
TEST(UinputPen, PressureInContact) {
    const struct {
        double pressure;
        int32_t want;
    } cases[] = {{0.0, 0},    {0.5, 512},  {0.9999, 1023}, {1.0, 1024},
                 {7.5, 1024}, {-1.0, 512}, {-0.0001, 512}, {std::nan(""), 512}};
    for (const auto& c : cases) {
        // A fresh pipe and pen for each case, so that every down starts from out of range and no
        // earlier contact affects it.
        PipeDevice pipe;
        ASSERT_TRUE(pipe.ok());
        qvhc::UinputPen pen(pipe.device(), kScreenWidth, kScreenHeight);
        pen.pen(0, 0, 0, c.pressure, 0, 0, false);
        const Strings events = pipe.events();
        // X and Y come first, so the pressure is at index 2; the assertion keeps that index within
        // the vector.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events[2], "P=" + std::to_string(c.want)) << c.pressure;
    }
}

// Contacts are sender's id, phase, x, y. The sender's id picks a slot that stays the same until
// the lift, while ID counts up with each new contact: finger 5 returns to slot 0 but as ID 2.
// TOUCH changes only with the first finger down and the last one up.
TEST(UinputTouch, FingersKeepTheirSlotsFromDownToLift) {
    PipeDevice pipe;
    ASSERT_TRUE(pipe.ok());
    qvhc::UinputTouch touch(pipe.device(), kScreenWidth, kScreenHeight);
    struct Step {
        const char* name;
        std::vector<qvhc::TouchContact> contacts;
        Strings want;
    };
    const Step steps[] = {
        {"two fingers down in one frame",
         {{5, 0, 10, 20}, {9, 0, 30, 40}},
         {"SLOT=0", "ID=0", "MX=10", "MY=20", "MAJOR=8", "SLOT=1", "ID=1", "MX=30", "MY=40",
          "MAJOR=8", "TOUCH=1", "SYN"}},
        {"both move, in the sender's order",
         {{9, 1, 31, 41}, {5, 1, 11, 21}},
         {"SLOT=1", "MX=31", "MY=41", "SLOT=0", "MX=11", "MY=21", "SYN"}},
        {"a repeated down moves", {{5, 0, 12, 22}}, {"SLOT=0", "MX=12", "MY=22", "SYN"}},
        {"one lifts where it says, phase 7 cancels the other in place",
         {{5, 2, 13, 23}, {9, 7, 99, 99}},
         {"SLOT=0", "MX=13", "MY=23", "ID=-1", "SLOT=1", "ID=-1", "TOUCH=0", "SYN"}},
        {"moves and lifts of fingers that are not down send nothing",
         {{5, 1, 1, 1}, {9, 2, 1, 1}, {42, 3, 1, 1}},
         {}},
        {"a finger down again is a new contact; off-screen is pinned",
         {{5, 0, -3, 900}},
         {"SLOT=0", "ID=2", "MX=0", "MY=799", "MAJOR=8", "TOUCH=1", "SYN"}},
    };
    for (const Step& s : steps) {
        // A frame that changes nothing still returns true and writes no events, not even a SYN.
        EXPECT_TRUE(touch.touch(s.contacts.data(), int32_t(s.contacts.size())));
        EXPECT_EQ(pipe.events(), s.want) << s.name;
    }
}

TEST(UinputTouch, EleventhFingerIsDroppedUntilASlotFrees) {
    PipeDevice pipe;
    ASSERT_TRUE(pipe.ok());
    qvhc::UinputTouch touch(pipe.device(), kScreenWidth, kScreenHeight);
    std::vector<qvhc::TouchContact> ten;
    for (int32_t i = 0; i < 10; ++i) {
        ten.push_back({100 + i, 0, i, i});
    }
    ASSERT_TRUE(touch.touch(ten.data(), 10));
    const Strings all = pipe.events();
    // Ten fingers with five events each, plus one TOUCH and one SYN, make 52; the tenth finger's
    // group therefore starts at index 9 * 5 = 45.
    ASSERT_EQ(all.size(), 52u);
    EXPECT_EQ(all[45], "SLOT=9");

    // With all ten slots taken, the down is dropped without failing the call, and the move that
    // follows finds no slot for 255 either.
    const qvhc::TouchContact eleventh[] = {{255, 0, 50, 50}, {255, 1, 60, 60}};
    EXPECT_TRUE(touch.touch(eleventh, 2));
    EXPECT_EQ(pipe.events(), Strings{});

    // Contacts are handled in order, so the lift of 103 frees slot 3 in time for 255 in the same
    // frame. The new ID is 10 because the dropped attempt used none up, and no TOUCH is sent as
    // nine fingers remain down.
    const qvhc::TouchContact liftThenDown[] = {{103, 2, 3, 3}, {255, 0, 70, 70}};
    EXPECT_TRUE(touch.touch(liftThenDown, 2));
    EXPECT_EQ(pipe.events(), (Strings{"SLOT=3", "MX=3", "MY=3", "ID=-1", "SLOT=3", "ID=10", "MX=70",
                                      "MY=70", "MAJOR=8", "SYN"}));
}

TEST(UinputDevice, RefusalsAreReportedNotHidden) {
    // Neither a missing node nor a file that is no uinput node makes a device.
    qvhc::UinputDevice::Setup setup;
    setup.name = "test";
    setup.keys = {BTN_TOUCH};
    EXPECT_EQ(qvhc::UinputDevice::create(setup, "/nonexistent/uinput"), nullptr);
    // /dev/null can be opened, so create() has to notice that the uinput setup itself fails on it.
    EXPECT_EQ(qvhc::UinputDevice::create(setup, "/dev/null"), nullptr);

    // A descriptor that refuses writes fails the call.
    int fds[2] = {-1, -1};
    // The read end is handed over as the device's descriptor, so every write to it fails with
    // EBADF and touch() must return false.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    qvhc::UniqueFd writeEnd(fds[1]);
    qvhc::UinputTouch touch(qvhc::UinputDevice::wrap(qvhc::UniqueFd(fds[0])), kScreenWidth,
                            kScreenHeight);
    const qvhc::TouchContact down{1, 0, 5, 5};
    EXPECT_FALSE(touch.touch(&down, 1));
}
