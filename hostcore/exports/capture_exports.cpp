// The capture exports: display and window sessions, the encoder, the
// display list and the UDP endpoint. Every export catches everything: no
// exception may cross into the application, which only understands result
// codes.
//
// Display sessions capture the X display named by DISPLAY. For tests and
// benchmarks, QVHC_CAPTURE=synthetic replaces it with the synthetic source:
//   QVHC_SYNTHETIC_SIZE=WxH            picture size (default 1920x1080)
//   QVHC_SYNTHETIC_FPS=N               source frame rate (default 60)
//   QVHC_SYNTHETIC_MODE=moving|still|lost|closed
//   QVHC_SYNTHETIC_CURSOR=inside|outside|none
//   QVHC_SYNTHETIC_CLOCK=virtual       run the session on a virtual clock
// While the lock screen or a sign-in screen is in front (logind), display
// sessions go through the lock-screen helper instead, when the service
// runs. Window sessions always use the X display named by DISPLAY.
//
// On a Wayland desktop (or with QVHC_BACKEND=portal) display sessions
// capture the screen the desktop portal grants instead, the display list is
// that of the granted screens, and window sessions are refused: the portal
// offers no window of another program to a session that also sends input.
// On a wlroots desktop (sway and the like, or QVHC_BACKEND=wlroots) display
// sessions copy the compositor's outputs through its screen-copy protocol,
// the display list is its outputs, and a window session copies the
// window's part of its output where sway tells where the window is.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "capture_geometry.h"
#include "capture_session.h"
#include "captured_window.h"
#include "display_list.h"
#include "exports/injector.h"
#include "linux/secure_screen.h"
#include "linux/udp_endpoint.h"
#include "portal/desktop_backend.h"
#include "portal/pipewire_capture.h"
#include "qv_hostcore.h"
#include "switching_capture.h"
#include "synthetic/synthetic_capture.h"
#include "wlroots/foreign_toplevels.h"
#include "wlroots/screencopy_capture.h"
#include "wlroots/sway_ipc.h"
#include "x11/x11_capture.h"
#include "x11/x11_window_capture.h"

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
    if (qvhc::sessionBackend() == qvhc::DesktopBackend::Portal) {
        return std::make_unique<CaptureSession>(
            std::make_unique<qvhc::PipeWireCapture>(qvhc::PortalSession::shared(), displayId), cb,
            qvhc::SystemClock::instance());
    }
    if (qvhc::sessionBackend() == qvhc::DesktopBackend::Wlroots) {
        // The virtual devices are made with the first viewer, not its first
        // press: clients lose what comes before they took in the new seat.
        {
            std::lock_guard lock(qvhc::exports::inputMutex());
            qvhc::exports::injector();
        }
        return std::make_unique<CaptureSession>(
            std::make_unique<qvhc::ScreencopyCapture>(displayId), cb,
            qvhc::SystemClock::instance());
    }
    auto screen = std::make_shared<qvhc::SecureScreen>(qvhc::SecureScreen::ofThisSession());
    auto source = std::make_unique<qvhc::SwitchingCapture>(
        displayId, [](int32_t id) { return std::make_unique<qvhc::X11Capture>(id); },
        [screen] { return screen->shown(); });
    return std::make_unique<CaptureSession>(std::move(source), cb, qvhc::SystemClock::instance());
}

// A window's source: on X11 the window itself; on a wlroots desktop its part
// of the output, brought to the front first (where sway tells its place;
// other compositors do not, and the start is refused); none on the portal,
// which offers no window of another program to a session that sends input.
std::unique_ptr<qvhc::Capture> makeWindowSource(int64_t window) {
    switch (qvhc::sessionBackend()) {
        case qvhc::DesktopBackend::X11:
            return std::make_unique<qvhc::X11WindowCapture>(window);
        case qvhc::DesktopBackend::Wlroots: {
            std::string title;
            std::string appId;
            auto& toplevels = qvhc::ForeignToplevels::shared();
            if (!toplevels.describe(window, &title, &appId) || !toplevels.activate(window)) {
                return nullptr;
            }
            return std::make_unique<qvhc::ScreencopyCapture>(
                [title, appId] { return qvhc::SwayIpc::windowArea(title, appId); });
        }
        case qvhc::DesktopBackend::Portal:
            break;
    }
    return nullptr;
}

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
        std::unique_ptr<qvhc::Capture> source = makeWindowSource(window);
        if (!source) {
            return 0;
        }
        auto session =
            std::make_unique<CaptureSession>(std::move(source), cb, qvhc::SystemClock::instance());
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
        } else if (qvhc::sessionBackend() == qvhc::DesktopBackend::Portal) {
            displays = qvhc::PipeWireCapture::displays(qvhc::PortalSession::shared());
        } else if (qvhc::sessionBackend() == qvhc::DesktopBackend::Wlroots) {
            displays = qvhc::ScreencopyCapture::displays();
        } else {
            displays = qvhc::X11Capture::displays();
        }
        const std::string doc = qvhc::displayListJson(displays);
        return qvhc::copyJsonResult(doc, buf, capacity);
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT int32_t qvhc_sharing_state(void) {
    try {
        return qvhc::sessionBackend() == qvhc::DesktopBackend::Portal
                   ? qvhc::PortalSession::shared().sharingState()
                   : QVHC_SHARING_FREE;
    } catch (...) {
        return QVHC_SHARING_FREE;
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

}  // extern "C"
