// The flat C interface. Every export catches everything: no exception may
// cross into the application, which only understands result codes.
//
// Display sessions capture the X display named by DISPLAY. For tests and
// benchmarks, QVHC_CAPTURE=synthetic replaces it with the synthetic source:
//   QVHC_SYNTHETIC_SIZE=WxH            picture size (default 1920x1080)
//   QVHC_SYNTHETIC_FPS=N               source frame rate (default 60)
//   QVHC_SYNTHETIC_MODE=moving|still|lost|closed
//   QVHC_SYNTHETIC_CURSOR=inside|outside|none
//   QVHC_SYNTHETIC_CLOCK=virtual       run the session on a virtual clock
// While the lock screen or a sign-in screen is in front (logind), display
// sessions and input go through the lock-screen helper instead, when the
// service runs. Window sessions, the window list and window fitting always
// use the X display named by DISPLAY.
// Apps are the session's XDG desktop entries; launching never uses a shell.
// Machine statistics read /proc, /sys and /etc of this machine.
// The lock state and keep-awake ask logind on the system bus and the
// desktop's screensaver on the session bus; waking uses DISPLAY.
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "atspi/atspi_automation.h"
#include "automation_worker.h"
#include "capture_geometry.h"
#include "capture_session.h"
#include "captured_window.h"
#include "display_list.h"
#include "input.h"
#include "linux/keep_awake.h"
#include "linux/machine_stats.h"
#include "linux/secure_screen.h"
#include "linux/secure_unlock.h"
#include "linux/service_settings.h"
#include "linux/session_lock.h"
#include "linux/udp_endpoint.h"
#include "qv_hostcore.h"
#include "switching_capture.h"
#include "switching_input.h"
#include "synthetic/synthetic_capture.h"
#include "window_list.h"
#include "x11/display_wake.h"
#include "x11/ewmh.h"
#include "x11/x11_capture.h"
#include "x11/x11_input.h"
#include "x11/x11_window_capture.h"
#include "x11/x11_window_fitter.h"
#include "x11/x11_window_list.h"
#include "xdg/xdg_apps.h"

namespace {

using qvhc::CaptureSession;

// Guards the current session and the encoder description; never held while
// a worker is joined.
std::mutex sessionMutex;
std::unique_ptr<CaptureSession> currentSession;
// The text qvhc_encoder_name hands out. The caller copies it after the lock
// is released, possibly while another thread stops or starts a session, so
// every text handed out stays as it is for the life of the process: one
// copy of each distinct description (there are a handful of encoders).
const char* encoderDescription = "";

const char* keptForever(const std::string& text) {
    // Under sessionMutex. Node addresses never move.
    static std::set<std::string> kept;
    return kept.insert(text).first->c_str();
}

// Guards the published UDP endpoint; taken before the endpoint's queue lock
// and never held while the endpoint's threads are joined.
std::mutex udpMutex;
std::unique_ptr<qvhc::UdpEndpoint> currentUdp;

// Serialises every input export; the injector keeps button, key and
// scroll state between calls.
std::mutex inputMutex;
std::unique_ptr<qvhc::SwitchingInput> currentInput;

// Keep-awake belongs to the process: devices watch the PC, not a thread.
// Never destroyed: the process's end closes the inhibitor's descriptor and
// the bus connection, which releases both, without bus calls during exit.
std::mutex keepAwakeMutex;
qvhc::KeepAwake& keepAwake() {
    static auto* instance = new qvhc::KeepAwake;
    return *instance;
}

// The injector, made on first use. Call with inputMutex held.
qvhc::Input& injector() {
    if (!currentInput) {
        auto screen = std::make_shared<qvhc::SecureScreen>(qvhc::SecureScreen::ofThisSession());
        auto elevated = std::make_shared<qvhc::ElevatedForeground>(qvhc::ServiceSettings::file(),
                                                                   qvhc::SecurePipeClient::steadyMs);
        currentInput = std::make_unique<qvhc::SwitchingInput>(
            std::make_unique<qvhc::X11Input>(),
            qvhc::SwitchingInput::Probes{[screen] { return screen->shown(); },
                                         [elevated] { return elevated->inFront(); }});
    }
    return *currentInput;
}

std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

bool syntheticChosen() {
    return envOr("QVHC_CAPTURE", "") == "synthetic";
}

// "WxH" with both sides positive; anything else yields 0x0, which the
// source refuses to open, so a typo fails the start instead of guessing.
void parseSize(const std::string& text, int32_t* w, int32_t* h) {
    int width = 0;
    int height = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width <= 0 ||
        height <= 0 || width > 16384 || height > 16384) {
        width = height = 0;
    }
    *w = width;
    *h = height;
}

qvhc::SyntheticCapture::Options syntheticOptions() {
    qvhc::SyntheticCapture::Options o;
    parseSize(envOr("QVHC_SYNTHETIC_SIZE", "1920x1080"), &o.width, &o.height);
    o.fps = std::atoi(envOr("QVHC_SYNTHETIC_FPS", "60").c_str());
    o.closeDelayMs = std::atoi(envOr("QVHC_SYNTHETIC_CLOSE_DELAY_MS", "0").c_str());
    const std::string mode = envOr("QVHC_SYNTHETIC_MODE", "moving");
    o.mode = mode == "still"    ? qvhc::SyntheticCapture::Mode::Still
             : mode == "lost"   ? qvhc::SyntheticCapture::Mode::Lost
             : mode == "closed" ? qvhc::SyntheticCapture::Mode::Closed
                                : qvhc::SyntheticCapture::Mode::Moving;
    const std::string cursor = envOr("QVHC_SYNTHETIC_CURSOR", "inside");
    o.cursor = cursor == "outside" ? qvhc::SyntheticCapture::CursorMode::Outside
               : cursor == "none"  ? qvhc::SyntheticCapture::CursorMode::Hidden
                                   : qvhc::SyntheticCapture::CursorMode::Inside;
    return o;
}

// Automation's input goes through the same injector as the devices' own, so
// the two never interleave half-way through a press.
class InjectorInput : public qvhc::AutomationInput {
public:
    void rightClick(int32_t x, int32_t y, int32_t width, int32_t height) override {
        if (width <= 0 || height <= 0) {
            return;
        }
        std::lock_guard lock(inputMutex);
        injector().pointer(x, y, qvhc::kButtonRight, width, height);
        injector().pointer(x, y, 0, width, height);
    }
    void tapKey(int32_t keysym) override {
        std::lock_guard lock(inputMutex);
        injector().key(keysym, true);
        injector().key(keysym, false);
    }
    void focusCapturedWindow() override {
        const int64_t window = qvhc::CapturedWindow::get();
        if (window <= 0 || window > 0x1FFFFFFF) {
            return;
        }
        if (!connection_ || connection_->lost()) {
            connection_ = qvhc::x11::Connection::open();
        }
        if (connection_) {
            qvhc::x11::Ewmh(connection_->display())
                .bringToFront(Window(window), std::chrono::milliseconds(300));
        }
    }

private:
    // Used on the automation worker only.
    std::unique_ptr<qvhc::x11::Connection> connection_;
};

// The one automation worker, started by the first menu or text call and
// kept until the process ends: it is never destroyed, so no exit-time
// teardown can race a task still talking to another program.
qvhc::AutomationWorker& automation() {
    static auto* input = new InjectorInput();
    static auto* worker = new qvhc::AutomationWorker(
        [] { return qvhc::atspi::AtspiAutomation::create(*input); }, qvhc::SteadyClock::instance());
    return *worker;
}

// Copies text and a terminating zero when it fits; its length, else 0.
int32_t copyWhenFits(const std::string& text, char* buf, int32_t capacity) {
    if (!buf || capacity <= 0 || text.size() >= size_t(capacity)) {
        return 0;
    }
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = 0;
    return int32_t(text.size());
}

// Windows fitted to a device's picture, with where they were before; one
// record for the process, serialised inside.
qvhc::X11WindowFitter& fitter() {
    static qvhc::X11WindowFitter instance;
    return instance;
}

std::unique_ptr<CaptureSession> makeDisplaySession(int32_t displayId, qvhc_delivery_callback cb) {
    if (syntheticChosen()) {
        // A virtual clock makes the session's timing rules exact for tests.
        std::unique_ptr<qvhc::Clock> owned;
        if (envOr("QVHC_SYNTHETIC_CLOCK", "") == "virtual") {
            owned = std::make_unique<qvhc::VirtualClock>(qvhc::SystemClock::instance().nowUs());
        }
        qvhc::Clock& clock = owned ? *owned : qvhc::SystemClock::instance();
        auto source = std::make_unique<qvhc::SyntheticCapture>(clock, syntheticOptions());
        return std::make_unique<CaptureSession>(std::move(source), cb, clock, std::move(owned));
    }
    auto screen = std::make_shared<qvhc::SecureScreen>(qvhc::SecureScreen::ofThisSession());
    auto source = std::make_unique<qvhc::SwitchingCapture>(
        displayId, [](int32_t id) { return std::make_unique<qvhc::X11Capture>(id); },
        [screen] { return screen->shown(); });
    return std::make_unique<CaptureSession>(std::move(source), cb, qvhc::SystemClock::instance());
}

}  // namespace

namespace {

// The start both session kinds share: opens the source and the encoder,
// writes the outputs and publishes the session with its worker running.
// 1 on success; 0 with nothing left behind and the outputs untouched.
int32_t startSession(std::unique_ptr<CaptureSession> session, int32_t maxWidth, int32_t maxHeight,
                     int32_t fps, int64_t bitrate, int32_t hevc, int32_t* outWidth,
                     int32_t* outHeight, int32_t* outHevc, int32_t* outDisplayId) {
    if (!session->open(maxWidth, maxHeight, fps, bitrate, hevc != 0)) {
        session->stop();
        return 0;
    }
    if (outWidth) {
        *outWidth = session->encodedWidth();
    }
    if (outHeight) {
        *outHeight = session->encodedHeight();
    }
    if (outHevc) {
        *outHevc = session->encodesHevc() ? 1 : 0;
    }
    if (outDisplayId) {
        *outDisplayId = qvhc::CaptureGeometry::get().id;
    }
    std::unique_ptr<CaptureSession> raced;
    {
        std::lock_guard lock(sessionMutex);
        encoderDescription = keptForever(session->description());
        raced = std::move(currentSession);
        currentSession = std::move(session);
        currentSession->startWorker();
    }
    // Another thread started a session at the same time: the later one wins.
    if (raced) {
        raced->stop();
    }
    return 1;
}

}  // namespace

extern "C" {

QVHC_EXPORT void qvhc_stop(void) {
    try {
        std::unique_ptr<CaptureSession> session;
        {
            std::lock_guard lock(sessionMutex);
            session = std::move(currentSession);
            encoderDescription = "";
        }
        qvhc::CapturedWindow::set(0);
        if (session) {
            session->stop();
        }
    } catch (...) {
    }
}

QVHC_EXPORT int32_t qvhc_start(int32_t maxWidth, int32_t maxHeight, int32_t fps, int64_t bitrate,
                               int32_t hevc, int32_t displayId, qvhc_delivery_callback cb,
                               int32_t* outWidth, int32_t* outHeight, int32_t* outHevc,
                               int32_t* outDisplayId) {
    try {
        qvhc_stop();
        if (!cb || maxWidth <= 0 || maxHeight <= 0) {
            return 0;
        }
        return startSession(makeDisplaySession(displayId, cb), maxWidth, maxHeight, fps, bitrate,
                            hevc, outWidth, outHeight, outHevc, outDisplayId);
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT int32_t qvhc_start_window(int64_t window, int32_t maxWidth, int32_t maxHeight,
                                      int32_t fps, int64_t bitrate, int32_t hevc,
                                      qvhc_delivery_callback cb, int32_t* outWidth,
                                      int32_t* outHeight, int32_t* outHevc) {
    try {
        qvhc_stop();
        if (!cb || maxWidth <= 0 || maxHeight <= 0) {
            return 0;
        }
        auto session = std::make_unique<CaptureSession>(
            std::make_unique<qvhc::X11WindowCapture>(window), cb, qvhc::SystemClock::instance());
        // Set before the source opens: input that arrives meanwhile already
        // belongs to the window.
        qvhc::CapturedWindow::set(window);
        const int32_t started = startSession(std::move(session), maxWidth, maxHeight, fps, bitrate,
                                             hevc, outWidth, outHeight, outHevc, nullptr);
        if (!started) {
            qvhc::CapturedWindow::set(0);
        }
        return started;
    } catch (...) {
        qvhc::CapturedWindow::set(0);
        return 0;
    }
}

QVHC_EXPORT void qvhc_keyframe(void) {
    std::lock_guard lock(sessionMutex);
    if (currentSession) {
        currentSession->requestKeyframe();
    }
}

QVHC_EXPORT void qvhc_set_bitrate(int64_t bitsPerSecond) {
    std::lock_guard lock(sessionMutex);
    if (currentSession && bitsPerSecond > 0) {
        currentSession->setBitrate(bitsPerSecond);
    }
}

QVHC_EXPORT const char* qvhc_encoder_name(void) {
    std::lock_guard lock(sessionMutex);
    return encoderDescription;
}

QVHC_EXPORT int32_t qvhc_displays(char* buf, int32_t capacity) {
    try {
        std::vector<qvhc::DisplayInfo> displays;
        if (syntheticChosen()) {
            const qvhc::SyntheticCapture::Options o = syntheticOptions();
            if (o.width > 0 && o.height > 0) {
                displays.push_back({0, 0, 0, o.width, o.height, true});
            }
        } else {
            displays = qvhc::X11Capture::displays();
        }
        const std::string doc = qvhc::displayListJson(displays);
        return qvhc::copyJsonResult(doc, buf, capacity);
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT int32_t qvhc_windows(char* buf, int32_t capacity) {
    try {
        return qvhc::copyJsonResult(qvhc::windowListJson(qvhc::X11WindowList::windows()), buf,
                                    capacity);
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT void qvhc_window_fit(int64_t window, int32_t width, int32_t height) {
    try {
        fitter().fit(window, width, height);
    } catch (...) {
    }
}

QVHC_EXPORT void qvhc_windows_restore(int64_t keep) {
    try {
        fitter().restore(keep);
    } catch (...) {
    }
}

QVHC_EXPORT void qvhc_free(void* p) {
    std::free(p);
}

QVHC_EXPORT void qvhc_udp_close(void) {
    try {
        std::unique_ptr<qvhc::UdpEndpoint> endpoint;
        {
            std::lock_guard lock(udpMutex);
            endpoint = std::move(currentUdp);
        }
        // Joined outside the lock: a send meanwhile finds no endpoint
        // instead of waiting up to a receive timeout.
        endpoint.reset();
    } catch (...) {
    }
}

QVHC_EXPORT int32_t qvhc_udp_open(int32_t port, qvhc_delivery_callback receive) {
    try {
        // The old endpoint must let go of the port before it is bound again.
        qvhc_udp_close();
        auto endpoint = qvhc::UdpEndpoint::open(port, receive);
        if (!endpoint) {
            return 0;
        }
        std::unique_ptr<qvhc::UdpEndpoint> raced;
        {
            std::lock_guard lock(udpMutex);
            raced = std::move(currentUdp);
            currentUdp = std::move(endpoint);
        }
        // Another thread opened one at the same time: the later one wins.
        raced.reset();
        return 1;
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT void qvhc_udp_send(const uint8_t* address, int32_t addressLength, int32_t port,
                               const uint8_t* data, int32_t length) {
    try {
        // Copied under the lock, straight into the queue's reused storage.
        std::lock_guard lock(udpMutex);
        if (currentUdp) {
            currentUdp->enqueue(address, addressLength, port, data, length);
        }
    } catch (...) {
    }
}

QVHC_EXPORT int32_t qvhc_udp_queued(void) {
    try {
        std::lock_guard lock(udpMutex);
        return currentUdp ? currentUdp->queued() : 0;
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT void qvhc_pointer(int32_t x, int32_t y, int32_t buttons, int32_t width,
                              int32_t height) {
    try {
        if (width <= 0 || height <= 0) {
            return;
        }
        std::lock_guard lock(inputMutex);
        injector().pointer(x, y, buttons, width, height);
    } catch (...) {
    }
}

QVHC_EXPORT void qvhc_scroll(int32_t dx, int32_t dy) {
    try {
        std::lock_guard lock(inputMutex);
        injector().scroll(dx, dy);
    } catch (...) {
    }
}

QVHC_EXPORT void qvhc_key(int32_t keyCode, int32_t down) {
    try {
        std::lock_guard lock(inputMutex);
        injector().key(keyCode, down != 0);
    } catch (...) {
    }
}

QVHC_EXPORT void qvhc_pen(int32_t x, int32_t y, int32_t phase, double pressure, int32_t tiltX,
                          int32_t tiltY, int32_t eraser, int32_t width, int32_t height) {
    try {
        if (width <= 0 || height <= 0) {
            return;
        }
        std::lock_guard lock(inputMutex);
        injector().pen(x, y, phase, pressure, tiltX, tiltY, eraser != 0, width, height);
    } catch (...) {
    }
}

QVHC_EXPORT void qvhc_touch(const int32_t* contacts, int32_t count, int32_t width, int32_t height) {
    try {
        if (!contacts || count > 10 || width <= 0 || height <= 0) {
            return;
        }
        // Copied field by field: the caller's buffer is plain int32 values.
        std::array<qvhc::TouchContact, 10> copy;
        const int32_t n = count > 0 ? count : 0;
        for (int32_t i = 0; i < n; ++i) {
            copy[size_t(i)] = {contacts[4 * i], contacts[4 * i + 1], contacts[4 * i + 2],
                               contacts[4 * i + 3]};
        }
        std::lock_guard lock(inputMutex);
        injector().touch(copy.data(), count, width, height);
    } catch (...) {
    }
}

QVHC_EXPORT int32_t qvhc_touch_available(void) {
    try {
        std::lock_guard lock(inputMutex);
        return injector().touchAvailable() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT int32_t qvhc_apps(char* buf, int32_t capacity) {
    try {
        return qvhc::copyJsonResult(qvhc::XdgApps::listJson(), buf, capacity);
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT int32_t qvhc_icon(const char* bundle, uint8_t* buf, int32_t capacity) {
    try {
        if (!bundle) {
            return 0;
        }
        const std::vector<uint8_t> png = qvhc::XdgApps::icon(bundle);
        if (png.empty() || png.size() > size_t(INT32_MAX)) {
            return 0;
        }
        const int32_t size = int32_t(png.size());
        if (!buf || capacity < size) {
            return -size;
        }
        std::memcpy(buf, png.data(), png.size());
        return size;
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT void qvhc_launch(const char* launch) {
    try {
        if (launch) {
            qvhc::XdgApps::launch(launch);
        }
    } catch (...) {
    }
}

QVHC_EXPORT int32_t qvhc_machine_stats(char* buf, int32_t capacity) {
    try {
        return qvhc::copyJsonResult(qvhc::MachineStats::shared().json(), buf, capacity);
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT int32_t qvhc_menu(int32_t x, int32_t y, int32_t width, int32_t height, int32_t menuBar,
                              char* buf, int32_t capacity) {
    try {
        return copyWhenFits(automation().menu(x, y, width, height, menuBar != 0), buf, capacity);
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT void qvhc_menu_pick(int32_t menuId, const int32_t* path, int32_t depth) {
    try {
        // Deeper levels are never entered; eight indexes are plenty.
        const int32_t taken = path ? std::clamp(depth, 0, 8) : 0;
        automation().pickMenu(menuId, std::vector<int32_t>(path, path + taken));
    } catch (...) {
    }
}

QVHC_EXPORT int32_t qvhc_text_state(char* buf, int32_t capacity) {
    try {
        return copyWhenFits(automation().textState(), buf, capacity);
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT void qvhc_text_edit(int32_t replaceStart, int32_t replaceEnd, const uint16_t* text,
                                int32_t length, int32_t selectStart, int32_t selectEnd) {
    try {
        qvhc::TextEditRequest edit{replaceStart, replaceEnd, {}, selectStart, selectEnd};
        if (text && length > 0) {
            edit.text.resize(size_t(length));
            for (int32_t i = 0; i < length; ++i) {
                edit.text[size_t(i)] = char16_t(text[i]);
            }
        }
        automation().editText(std::move(edit));
    } catch (...) {
    }
}

QVHC_EXPORT int32_t qvhc_session_locked(void) {
    try {
        // Asked every second by the application's lock monitor: a new bus
        // connection each time would be most of the cost.
        return qvhc::sessionLockedOverKeptConnection() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT int32_t qvhc_unlock(const uint16_t* password, int32_t length) {
    if (!password || length < 1 || length > 256) {
        return 0;
    }
    // The private copy, little-endian UTF-16 as the helper reads it, is
    // wiped on every way out.
    std::vector<uint8_t> payload(std::size_t(length) * 2);
    for (int32_t i = 0; i < length; ++i) {
        payload[std::size_t(i) * 2] = uint8_t(password[i] & 0xff);
        payload[std::size_t(i) * 2 + 1] = uint8_t(password[i] >> 8);
    }
    int32_t result = -2;
    try {
        result = qvhc::sendUnlock(payload);
    } catch (...) {
    }
    explicit_bzero(payload.data(), payload.size());
    return result;
}

QVHC_EXPORT void qvhc_wake(void) {
    try {
        qvhc::wakeDisplay();
    } catch (...) {
    }
}

QVHC_EXPORT void qvhc_keep_awake(int32_t on) {
    try {
        std::lock_guard lock(keepAwakeMutex);
        keepAwake().set(on != 0);
    } catch (...) {
    }
}

}  // extern "C"
