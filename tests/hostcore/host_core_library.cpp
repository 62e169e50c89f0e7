/*
 * Loads the host core shared library once and keeps what it delivers for tests to inspect. The
 * delivery callback copies each buffer into one process-wide list, guarded by a mutex, and wakes
 * waiting tests. Tests then count, copy or clear that list, or have its video deliveries split
 * into header fields and an encoded stream, whose NAL units can be examined. The list outlives a
 * session, so a test that counts deliveries has to clear it first.
 */
#include "host_core_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "support/test_paths.h"

namespace qvtest {

namespace {

std::mutex mutex;
std::condition_variable changed;
std::vector<Delivery> received;

// F is deduced from the struct field passed in, so the cast gives each pointer the type its header
// declares. A missing name aborts here, before a null pointer can be called.
template <typename F>
void resolve(void* handle, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(handle, name));
    if (!out) {
        std::fprintf(stderr, "missing export %s\n", name);
        std::abort();
    }
}

// The bytes are copied before the buffer goes back to the library's own free function; data must
// not be touched after that.
void onDelivery(int32_t kind, uint8_t* data, int32_t length) {
    Delivery d{kind, std::vector<uint8_t>(data, data + length)};
    HostCoreLibrary::get().free(data);
    std::lock_guard lock(mutex);
    received.push_back(std::move(d));
    changed.notify_all();
}

// Starts at the highest byte so each shift makes room for the next lower one: 01 02 followed by
// six zeros gives 0x0201, or 513.
int64_t le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return int64_t(v);
}

}  // namespace

HostCoreLibrary& HostCoreLibrary::get() {
    // The static initializer runs once even with concurrent callers. The handle is never closed,
    // which keeps the resolved pointers valid until the process ends.
    static HostCoreLibrary lib = [] {
        HostCoreLibrary l;
        const std::string path = qv::test::binPath("libqv_hostcore.so");
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
            std::abort();
        }
        resolve(handle, "qvhc_start", l.start);
        resolve(handle, "qvhc_stop", l.stop);
        resolve(handle, "qvhc_keyframe", l.keyframe);
        resolve(handle, "qvhc_set_bitrate", l.setBitrate);
        resolve(handle, "qvhc_encoder_name", l.encoderName);
        resolve(handle, "qvhc_displays", l.displays);
        resolve(handle, "qvhc_sharing_state", l.sharingState);
        resolve(handle, "qvhc_free", l.free);
        resolve(handle, "qvhc_udp_open", l.udpOpen);
        resolve(handle, "qvhc_udp_send", l.udpSend);
        resolve(handle, "qvhc_udp_queued", l.udpQueued);
        resolve(handle, "qvhc_udp_close", l.udpClose);
        resolve(handle, "qvhc_pointer", l.pointer);
        resolve(handle, "qvhc_scroll", l.scroll);
        resolve(handle, "qvhc_key", l.key);
        resolve(handle, "qvhc_pen", l.pen);
        resolve(handle, "qvhc_touch", l.touch);
        resolve(handle, "qvhc_touch_available", l.touchAvailable);
        resolve(handle, "qvhc_apps", l.apps);
        resolve(handle, "qvhc_icon", l.icon);
        resolve(handle, "qvhc_launch", l.launch);
        resolve(handle, "qvhc_start_window", l.startWindow);
        resolve(handle, "qvhc_windows", l.windows);
        resolve(handle, "qvhc_window_fit", l.windowFit);
        resolve(handle, "qvhc_windows_restore", l.windowsRestore);
        resolve(handle, "qvhc_machine_stats", l.machineStats);
        resolve(handle, "qvhc_session_locked", l.sessionLocked);
        resolve(handle, "qvhc_unlock", l.unlock);
        resolve(handle, "qvhc_wake", l.wake);
        resolve(handle, "qvhc_keep_awake", l.keepAwake);
        resolve(handle, "qvhc_menu", l.menu);
        resolve(handle, "qvhc_menu_pick", l.menuPick);
        resolve(handle, "qvhc_text_state", l.textState);
        resolve(handle, "qvhc_text_edit", l.textEdit);
        return l;
    }();
    return lib;
}

qvhc_delivery_callback Deliveries::callback() {
    return &onDelivery;
}

void Deliveries::clear() {
    std::lock_guard lock(mutex);
    received.clear();
}

std::vector<Delivery> Deliveries::snapshot() {
    std::lock_guard lock(mutex);
    return received;
}

// Counts the whole list, including deliveries from before the call, so it returns at once if
// enough are already there. On timeout the result is false unless the count has been reached by
// then.
bool Deliveries::waitFor(int32_t kind, size_t n, int timeoutMs) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t count = 0;
        for (const auto& d : received) {
            count += d.kind == kind;
        }
        return count >= n;
    });
}

std::vector<VideoPacket> Deliveries::videoPackets() {
    std::vector<VideoPacket> packets;
    for (const auto& d : snapshot()) {
        if (d.kind != QVHC_KIND_VIDEO) {
            continue;
        }
        // EXPECT_GT records a failure but does not stop the test, so the check after it is what
        // prevents reads past a short header.
        EXPECT_GT(d.data.size(), 17u);
        if (d.data.size() <= 17) {
            continue;
        }
        // The low bit marks a keyframe: 3 is one, 2 is not. Two 8-byte times follow at offsets 1
        // and 9, and the stream begins at 17.
        EXPECT_TRUE(d.data[0] == 2 || d.data[0] == 3) << int(d.data[0]);
        packets.push_back({(d.data[0] & 1) != 0, le64(&d.data[1]), le64(&d.data[9]),
                           std::vector<uint8_t>(d.data.begin() + 17, d.data.end())});
    }
    return packets;
}

std::vector<int> nalTypes(const std::vector<uint8_t>& s, bool hevc) {
    std::vector<int> types;
    // Adding to i rather than subtracting from size() avoids unsigned wraparound on streams under
    // three bytes. Four-byte start codes match at their second zero: 00 00 00 01 67 matches at i =
    // 1, and 0x67 & 0x1F gives H.264 type 7.
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            types.push_back(hevc ? (s[i + 3] >> 1) & 0x3F : s[i + 3] & 0x1F);
            i += 2;
        }
    }
    return types;
}

bool hasParameterSets(const std::vector<uint8_t>& stream, bool hevc) {
    bool sps = false;
    bool pps = false;
    // H.264 has no VPS, so that requirement counts as met from the start.
    bool vps = !hevc;
    for (int t : nalTypes(stream, hevc)) {
        if (hevc) {
            vps = vps || t == 32;
            sps = sps || t == 33;
            pps = pps || t == 34;
        } else {
            sps = sps || t == 7;
            pps = pps || t == 8;
        }
    }
    return vps && sps && pps;
}

// These variables are process-wide and replace earlier values, so they stay in force for later
// tests until changed or unset.
void useSynthetic(const std::string& size, const std::string& mode, int fps,
                  const std::string& cursor, bool virtualClock) {
    setenv("QVHC_CAPTURE", "synthetic", 1);
    setenv("QVHC_SYNTHETIC_SIZE", size.c_str(), 1);
    setenv("QVHC_SYNTHETIC_MODE", mode.c_str(), 1);
    setenv("QVHC_SYNTHETIC_FPS", std::to_string(fps).c_str(), 1);
    setenv("QVHC_SYNTHETIC_CURSOR", cursor.c_str(), 1);
    setenv("QVHC_SYNTHETIC_CLOCK", virtualClock ? "virtual" : "system", 1);
}

}  // namespace qvtest
