#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
// rectangle. The cursor is drawn into the picture by the compositor. A
// turned or mirrored output is turned back, and then costs a full picture.
//
// A window is captured as its part of the output it is on, where the
// compositor says it is; the place is asked again every kFollowMs, and a
// window that moved or changed size reopens the source, one that is gone
// closes it.
class ScreencopyCapture : public Capture {
public:
    // The window's content area in layout coordinates; empty once it is gone.
    using WindowArea = std::function<std::optional<DisplayInfo>()>;

    explicit ScreencopyCapture(int32_t displayId) : requestedId_(displayId) {}
    explicit ScreencopyCapture(WindowArea window) : window_(std::move(window)) {}
    ~ScreencopyCapture() override;

    bool open() override;
    int32_t width() override { return width_; }
    int32_t height() override { return height_; }
    int32_t acquire(int32_t timeoutMs, CapturedFrame* out) override;
    bool isClosed() override { return closed_; }

    // The compositor's outputs; empty when none answers.
    static std::vector<DisplayInfo> displays();

    // How long open() waits for the compositor to describe the picture.
    static constexpr int kDescribeWaitMs = 3000;
    static constexpr std::chrono::milliseconds kFollowMs{500};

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
    // The picture of a turned or mirrored output, pixel by pixel.
    void takeTurned(CapturedFrame* out);
    // Where the window is now; false (and closed) once it is gone.
    bool placeWindow(const std::vector<DisplayInfo>& displays);
    bool windowMoved();
    // The part of window on output_, in layout coordinates.
    DisplayInfo partOnOutput(const DisplayInfo& window) const;

    int32_t requestedId_ = 0;
    WindowArea window_;
    bool closed_ = false;
    DisplayInfo area_;    // what is captured, in layout coordinates
    DisplayInfo output_;  // the output it is on
    std::chrono::steady_clock::time_point lastFollow_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t transform_ = WL_OUTPUT_TRANSFORM_NORMAL;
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
