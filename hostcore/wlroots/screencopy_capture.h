#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "capture.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlroots/shm_buffer.h"
#include "wlroots/wayland_client.h"
#include "wlroots/wayland_outputs.h"

namespace qvhc {

QVHC_WAYLAND_DESTROY(zwlr_screencopy_manager_v1, zwlr_screencopy_manager_v1_destroy);
QVHC_WAYLAND_DESTROY(zwlr_screencopy_frame_v1, zwlr_screencopy_frame_v1_destroy);

// Captures one output of a wlroots compositor through its screen-copy
// interface, into shared memory. Each copy asks for damage: the compositor
// answers only once the output changed and says which rectangles did, so a
// still screen costs nothing and a change copies and converts only its
// rectangle. The cursor is drawn into the picture by the compositor.
class ScreencopyCapture : public Capture {
public:
    explicit ScreencopyCapture(int32_t displayId) : requestedId_(displayId) {}
    ~ScreencopyCapture() override;

    bool open() override;
    int32_t width() override { return width_; }
    int32_t height() override { return height_; }
    int32_t acquire(int32_t timeoutMs, CapturedFrame* out) override;

    // The compositor's outputs; empty when none answers.
    static std::vector<DisplayInfo> displays();

    // How long open() waits for the compositor to describe the picture.
    static constexpr int kDescribeWaitMs = 3000;

    // Where the last copy stands, written by the frame's events.
    struct Pending {
        uint32_t format = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t stride = 0;
        bool described = false;  // the buffer's layout is known
        bool copying = false;    // a copy request went out
        bool yInverted = false;
        bool ready = false;
        bool failed = false;
        // The union of the damage rectangles; empty when none came.
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };

private:
    void release();
    bool requestFrame();
    bool copyWhenDescribed();
    void takeChanged(CapturedFrame* out);

    int32_t requestedId_;
    DisplayInfo area_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool needFullFrame_ = true;
    std::vector<uint8_t> kept_;  // the picture the last acquire() handed out
    Pending pending_;

    // Declared first, destroyed last: every proxy below belongs to it.
    std::unique_ptr<WaylandClient> client_;
    std::unique_ptr<WaylandOutputs> outputs_;
    WaylandPtr<wl_shm> shm_;
    WaylandPtr<zwlr_screencopy_manager_v1> manager_;
    uint32_t managerVersion_ = 0;
    WaylandPtr<zwlr_screencopy_frame_v1> frame_;
    std::unique_ptr<ShmBuffer> buffer_;

    friend struct ScreencopyEvents;
};

}  // namespace qvhc
