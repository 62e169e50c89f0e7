#pragma once

#include <wayland-client.h>

#include <memory>
#include <string>
#include <vector>

#include "capture.h"
#include "wlroots/wayland_client.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace qvhc {

QVHC_WAYLAND_DESTROY(zxdg_output_manager_v1, zxdg_output_manager_v1_destroy);

// The compositor's outputs as displays: each one's place and size in the
// layout in logical pixels (what pointers and windows use; from xdg-output
// where offered, else the output's position and its mode divided by its
// scale), in the order the compositor announced them; the first is the
// primary. Ids are that order.
class WaylandOutputs {
public:
    // Reads every output of the client; empty when the compositor has none.
    explicit WaylandOutputs(WaylandClient& client);
    ~WaylandOutputs();
    WaylandOutputs(const WaylandOutputs&) = delete;
    WaylandOutputs& operator=(const WaylandOutputs&) = delete;

    std::vector<DisplayInfo> displays() const;
    // The output of display id; nullptr for an id that is none.
    wl_output* output(int32_t id) const;
    // The output's wl_output transform (a quarter turn per step, 4 and up
    // mirrored); 0 for an id that is none.
    int32_t transform(int32_t id) const;
    // The box around every output, in logical pixels.
    DisplayInfo layout() const;

    struct Output {
        wl_output* output = nullptr;
        uint32_t version = 0;
        zxdg_output_v1* xdg = nullptr;
        DisplayInfo area;
        int32_t modeWidth = 0;
        int32_t modeHeight = 0;
        int32_t scale = 1;
        int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
        bool logical = false;  // area came from xdg-output
    };

private:
    std::vector<std::unique_ptr<Output>> outputs_;
    WaylandPtr<zxdg_output_manager_v1> xdgManager_;
};

}  // namespace qvhc
