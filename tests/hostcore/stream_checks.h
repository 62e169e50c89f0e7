#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host_core_library.h"
#include "test_decoder.h"

namespace qvtest {

// What a display start through the exports answered.
struct Started {
    int32_t ok = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t hevc = 0;
    int32_t display = -1;
};

// Starts H.264 at 30 fps on the primary display, delivering to Deliveries.
inline Started startDisplay(int32_t maxWidth, int32_t maxHeight) {
    Started s;
    s.ok = HostCoreLibrary::get().start(maxWidth, maxHeight, 30, 4'000'000, 0, -1,
                                        Deliveries::callback(), &s.width, &s.height, &s.hevc,
                                        &s.display);
    return s;
}

// The newest decoded picture of what was delivered so far.
inline Picture lastPicture() {
    TestDecoder decoder(false);
    std::vector<Picture> pictures;
    for (const auto& packet : Deliveries::videoPackets()) {
        decoder.decode(packet.stream, pictures);
    }
    return pictures.empty() ? Picture{} : pictures.back();
}

// Pixel (x, y) of a decoded picture has the colour r, g, b (BT.709, within
// the encoder's rounding).
inline void expectColourAt(const Picture& p, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    ASSERT_GT(p.width, 0);
    const std::vector<uint8_t> bgra = {b, g, r, 255, b, g, r, 255, b, g, r, 255, b, g, r, 255};
    const Picture want = expectedYuv709(bgra, 2, 2);
    EXPECT_NEAR(p.y[size_t(y) * p.width + x], want.y[0], 4);
    EXPECT_NEAR(p.u[size_t(y / 2) * (p.width / 2) + x / 2], want.u[0], 4);
    EXPECT_NEAR(p.v[size_t(y / 2) * (p.width / 2) + x / 2], want.v[0], 4);
}

}  // namespace qvtest
