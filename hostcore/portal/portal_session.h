#pragma once

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture.h"
#include "linux/dbus_connection.h"
#include "linux/unique_fd.h"

namespace qvhc {

// One screen the portal granted: its PipeWire node and where it lies on the
// desktop.
struct PortalStream {
    uint32_t node = 0;
    DisplayInfo area;
};

// The process's one remote-desktop session with the desktop portal
// (org.freedesktop.portal.RemoteDesktop with a monitor source of
// org.freedesktop.portal.ScreenCast attached), on a session-bus connection
// of its own. It is created on the first viewer, which is when the desktop
// asks the user, and kept while the process runs so that later viewers are
// not asked again; a session the desktop closes (GNOME does on lock) is
// created anew on the next start.
//
// Starting blocks its caller (a capture worker, never the application's
// loop) for at most kDialogWaitMs; input calls never block: they are sent
// without waiting for a reply, in order, on the one connection.
class PortalSession {
public:
    enum class Outcome { Started, Refused, Failed };

    static PortalSession& shared();

    PortalSession();
    ~PortalSession();
    PortalSession(const PortalSession&) = delete;
    PortalSession& operator=(const PortalSession&) = delete;

    // A started session, asking the user where none is; `why` tells a
    // failure in one line.
    Outcome ensureStarted(std::string* why);
    // Gives up the session, whose screen stopped streaming (its stream is
    // gone): the next start makes a new one, asking the user again where
    // the desktop keeps no permission.
    void abandon();
    // The granted screens; empty before the first start.
    std::vector<PortalStream> streams();
    // The PipeWire connection that shows the granted streams.
    UniqueFd openPipeWireRemote();
    // One of the QVHC_SHARING_ values: the dialog is open, or was refused.
    int32_t sharingState() const { return sharingState_.load(); }
    // The user let the device type on and point at this PC.
    bool inputGranted() const { return (devices_.load() & (kKeyboard | kPointer)) != 0; }
    bool touchGranted() const { return (devices_.load() & kTouchscreen) != 0; }

    void pointerMotionAbsolute(uint32_t node, double x, double y);
    // code: a Linux evdev button code (BTN_LEFT ...).
    void pointerButton(int32_t code, bool pressed);
    // axis 0 vertical, 1 horizontal; positive steps scroll down or right.
    void pointerAxisDiscrete(uint32_t axis, int32_t steps);
    void keyboardKeysym(int32_t keysym, bool pressed);
    void touchDown(uint32_t node, uint32_t slot, double x, double y);
    void touchMotion(uint32_t node, uint32_t slot, double x, double y);
    void touchUp(uint32_t slot);

    // The dialog can stay open this long before the start gives up.
    static constexpr int kDialogWaitMs = 60000;
    // Calls that need no answer from the user (session set-up). mutter can
    // take seconds over them right after another session of it ended.
    static constexpr int kCallWaitMs = 15000;

private:
    static constexpr uint32_t kKeyboard = 1;
    static constexpr uint32_t kPointer = 2;
    static constexpr uint32_t kTouchscreen = 4;

    struct Response {
        uint32_t code = 2;
        GVariant* results = nullptr;  // owned; a{sv}
    };

    bool connect(std::string* why);
    Outcome createAndStart(std::string* why);
    // Calls a portal method whose answer comes as a Request's Response
    // signal, waiting for it at most timeoutMs; the options (an a{sv}
    // builder filled by the caller) get the request's handle token.
    bool request(const char* interface, const char* method, const std::string& session,
                 GVariantBuilder* options, const char* parentWindow, int timeoutMs, Response* out,
                 std::string* why);
    void closeSession();
    // Runs what the connection queued for this object's context.
    void dispatchPending();
    // The started session and a reference to its connection, for a call
    // made without the start lock.
    bool currentSession(std::string* session, GDBusConnection** connection);
    // Sends a call without waiting for its reply; build makes its arguments
    // from the session path and the caller's values.
    void notify(const char* method, GVariant* (*build)(const char*, const void*),
                const void* values);
    // Holds back the first button and key of a fresh session: the desktop
    // drops input that arrives before its new devices are set up.
    void waitForWarmUp();
    uint32_t availableSourceTypes();
    uint32_t availableCursorModes();
    uint32_t availableDeviceTypes();
    uint32_t portalProperty(const char* interface, const char* name);

    // Serialises starts and everything that runs context_.
    std::mutex startMutex_;
    GMainContext* context_ = nullptr;
    // Replaced (under both locks) only when the bus went away.
    std::unique_ptr<DBusConnection> bus_;
    std::string sender_;  // the connection's unique name as a request path element
    unsigned requestCount_ = 0;
    guint closedSubscription_ = 0;
    std::atomic<bool> closed_{false};

    // Guards what input calls read while a start is under way.
    mutable std::mutex stateMutex_;
    std::string session_;  // object path; empty while none is started
    std::vector<PortalStream> streams_;
    std::chrono::steady_clock::time_point startedAt_;
    bool warmedUp_ = false;
    std::atomic<uint32_t> devices_{0};
    std::atomic<int32_t> sharingState_{0};
};

}  // namespace qvhc
