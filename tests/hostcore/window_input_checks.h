#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "host_core_library.h"
#include "input.h"
#include "output_child.h"

namespace qvtest {

// What the Wayland test window (full screen on a 1280x720 desktop) sees of a
// device's pointer on a 640x360 picture: picture pixel (100, 50) is screen
// pixel (201, 101).
inline void expectClickAtMappedPoint(HostCoreLibrary& lib, qv::test::OutputChild& window) {
    using namespace std::chrono_literals;
    lib.pointer(100, 50, 0, 640, 360);
    lib.pointer(100, 50, qvhc::kButtonLeft, 640, 360);
    lib.pointer(100, 50, 0, 640, 360);
    EXPECT_EQ(window.waitFor("press", 5s), "press 201 101 1");
    EXPECT_EQ(window.waitFor("release", 5s), "release 201 101 1");
}

inline void expectWheelDown(HostCoreLibrary& lib, qv::test::OutputChild& window) {
    using namespace std::chrono_literals;
    lib.pointer(100, 50, qvhc::kWheelDownPulse, 640, 360);
    lib.pointer(100, 50, 0, 640, 360);
    EXPECT_NE(window.waitFor("wheel -", 5s), "") << "the wheel did not scroll down";
}

// The text of the window's next key that typed any (a modifier's own press
// types nothing); empty when none came.
inline std::string nextTyped(qv::test::OutputChild& window) {
    using namespace std::chrono_literals;
    for (std::string line = window.waitFor("key", 5s); !line.empty();
         line = window.waitFor("key", 5s)) {
        if (!line.ends_with(' ')) {
            return line.substr(line.rfind(' ') + 1);
        }
    }
    return "";
}

// After a failure, everything the window saw.
inline void reportWhatTheWindowSaw(const qv::test::OutputChild& window) {
    if (::testing::Test::HasFailure()) {
        for (const std::string& line : window.lines()) {
            std::fprintf(stderr, "the window saw: %s\n", line.c_str());
        }
    }
}

}  // namespace qvtest
