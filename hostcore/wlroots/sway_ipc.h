#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture.h"

namespace qvhc {

// What sway's own IPC (the socket named by SWAYSOCK) tells that the Wayland
// protocols do not: where a window is. Other wlroots compositors have no
// such socket, and every answer is then empty.
class SwayIpc {
public:
    struct Window {
        std::string title;
        std::string appId;
        int64_t pid = 0;
        DisplayInfo area;  // the content, in layout coordinates
        bool focused = false;
    };
    // Sway's Wayland windows; empty when sway does not answer.
    static std::vector<Window> windows();

    // The content area of the window with this title and app id; the
    // focused one when several match. Empty when there is no such window.
    static std::optional<DisplayInfo> windowArea(const std::string& title,
                                                 const std::string& appId);

    // The reply to one message; empty when there is none within the timeout.
    static std::string request(uint32_t type, const std::string& payload = {});

    static constexpr uint32_t kGetTree = 4;
    static constexpr int kTimeoutMs = 2000;
    static constexpr size_t kMaxReply = 64 << 20;
};

}  // namespace qvhc
