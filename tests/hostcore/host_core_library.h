#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv_hostcore.h"

namespace qvtest {

// The exported functions, resolved from the built library by name exactly as
// the application does it.
struct HostCoreLibrary {
    decltype(&qvhc_start) start = nullptr;
    decltype(&qvhc_stop) stop = nullptr;
    decltype(&qvhc_keyframe) keyframe = nullptr;
    decltype(&qvhc_set_bitrate) setBitrate = nullptr;
    decltype(&qvhc_encoder_name) encoderName = nullptr;
    decltype(&qvhc_displays) displays = nullptr;
    decltype(&qvhc_sharing_state) sharingState = nullptr;
    decltype(&qvhc_free) free = nullptr;
    decltype(&qvhc_udp_open) udpOpen = nullptr;
    decltype(&qvhc_udp_send) udpSend = nullptr;
    decltype(&qvhc_udp_queued) udpQueued = nullptr;
    decltype(&qvhc_udp_close) udpClose = nullptr;
    decltype(&qvhc_pointer) pointer = nullptr;
    decltype(&qvhc_scroll) scroll = nullptr;
    decltype(&qvhc_key) key = nullptr;
    decltype(&qvhc_pen) pen = nullptr;
    decltype(&qvhc_touch) touch = nullptr;
    decltype(&qvhc_touch_available) touchAvailable = nullptr;
    decltype(&qvhc_apps) apps = nullptr;
    decltype(&qvhc_icon) icon = nullptr;
    decltype(&qvhc_launch) launch = nullptr;
    decltype(&qvhc_start_window) startWindow = nullptr;
    decltype(&qvhc_windows) windows = nullptr;
    decltype(&qvhc_window_fit) windowFit = nullptr;
    decltype(&qvhc_windows_restore) windowsRestore = nullptr;
    decltype(&qvhc_machine_stats) machineStats = nullptr;
    decltype(&qvhc_session_locked) sessionLocked = nullptr;
    decltype(&qvhc_unlock) unlock = nullptr;
    decltype(&qvhc_wake) wake = nullptr;
    decltype(&qvhc_keep_awake) keepAwake = nullptr;
    decltype(&qvhc_menu) menu = nullptr;
    decltype(&qvhc_menu_pick) menuPick = nullptr;
    decltype(&qvhc_text_state) textState = nullptr;
    decltype(&qvhc_text_edit) textEdit = nullptr;

    // Loads the library once per process; aborts the test on failure.
    static HostCoreLibrary& get();
};

struct Delivery {
    int32_t kind;
    std::vector<uint8_t> data;
};

// A video packet taken apart.
struct VideoPacket {
    bool keyframe;
    int64_t captureTime;
    int64_t sentTime;
    std::vector<uint8_t> stream;
};

// Collects every delivery of the session callback (one session at a time).
class Deliveries {
public:
    static qvhc_delivery_callback callback();
    static void clear();
    static std::vector<Delivery> snapshot();
    // Waits (real time) until at least n deliveries of kind exist.
    static bool waitFor(int32_t kind, size_t n, int timeoutMs);
    static std::vector<VideoPacket> videoPackets();
};

// NAL unit types in an Annex B stream (H.264 or HEVC numbering).
std::vector<int> nalTypes(const std::vector<uint8_t>& stream, bool hevc);
bool hasParameterSets(const std::vector<uint8_t>& stream, bool hevc);

// Sets the synthetic source up through its environment variables.
void useSynthetic(const std::string& size, const std::string& mode = "moving", int fps = 60,
                  const std::string& cursor = "inside", bool virtualClock = true);

}  // namespace qvtest
