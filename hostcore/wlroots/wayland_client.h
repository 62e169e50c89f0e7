#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvhc {

// Owns a Wayland proxy (or the display) and ends it with the destroy or
// release request of its interface, named once per type with
// QVHC_WAYLAND_DESTROY (the generated requests are static inline, so they
// cannot be template arguments themselves).
template <typename T>
struct WaylandDestroy;
template <typename T>
struct WaylandDeleter {
    void operator()(T* p) const {
        if (p) {
            WaylandDestroy<T>::destroy(p);
        }
    }
};
template <typename T>
using WaylandPtr = std::unique_ptr<T, WaylandDeleter<T>>;

#define QVHC_WAYLAND_DESTROY(type, request)          \
    template <>                                      \
    struct WaylandDestroy<type> {                    \
        static void destroy(type* p) { request(p); } \
    }

QVHC_WAYLAND_DESTROY(wl_display, wl_display_disconnect);
QVHC_WAYLAND_DESTROY(wl_registry, wl_registry_destroy);
QVHC_WAYLAND_DESTROY(wl_callback, wl_callback_destroy);
QVHC_WAYLAND_DESTROY(wl_shm, wl_shm_destroy);
QVHC_WAYLAND_DESTROY(wl_shm_pool, wl_shm_pool_destroy);
QVHC_WAYLAND_DESTROY(wl_buffer, wl_buffer_destroy);
QVHC_WAYLAND_DESTROY(wl_seat, wl_seat_destroy);

// One connection to the compositor named by WAYLAND_DISPLAY and the globals
// it announced when we connected. Every wait is bounded: a compositor that
// stops answering fails the call instead of holding the caller. Used by one
// thread at a time; the objects bound through it must be destroyed first.
class WaylandClient {
public:
    struct Global {
        uint32_t name = 0;
        std::string interface;
        uint32_t version = 0;
    };

    // nullptr when no compositor answers within timeoutMs.
    static std::unique_ptr<WaylandClient> connect(int timeoutMs = kDefaultTimeoutMs);
    ~WaylandClient();
    WaylandClient(const WaylandClient&) = delete;
    WaylandClient& operator=(const WaylandClient&) = delete;

    wl_display* display() { return display_.get(); }
    const std::vector<Global>& globals() const { return globals_; }
    bool offers(const wl_interface& interface) const;
    // The first global of the interface, bound at the lower of its version
    // and ours (maxVersion); nullptr when the compositor has none.
    void* bind(const wl_interface& interface, uint32_t maxVersion, uint32_t* version = nullptr);
    void* bindName(const Global& global, const wl_interface& interface, uint32_t maxVersion);

    // Dispatches events until done() holds or timeoutMs passed; false when
    // the connection failed (a protocol error, the compositor gone).
    bool dispatchUntil(const std::function<bool()>& done, int timeoutMs);
    // Waits until the compositor handled everything sent so far.
    bool roundtrip(int timeoutMs = kDefaultTimeoutMs);
    bool flush();
    // Reads and handles whatever the compositor sent, without waiting;
    // false when the connection failed or the compositor hung up.
    bool pump();
    bool failed() const;

    static constexpr int kDefaultTimeoutMs = 3000;

private:
    WaylandClient() = default;

    WaylandPtr<wl_display> display_;
    WaylandPtr<wl_registry> registry_;
    std::vector<Global> globals_;
};

}  // namespace qvhc
