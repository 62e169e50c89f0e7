// The input exports: every call is serialised and runs on the caller's
// thread; the injector keeps button, key and scroll state between calls.
// While the lock screen or a sign-in screen is in front (logind), input goes
// through the lock-screen helper instead, when the service runs. Every
// export catches everything.
#include <array>
#include <memory>
#include <mutex>

#include "exports/injector.h"
#include "linux/secure_pipe_client.h"
#include "linux/secure_screen.h"
#include "linux/service_settings.h"
#include "portal/desktop_backend.h"
#include "portal/portal_input.h"
#include "qv_hostcore.h"
#include "switching_input.h"
#include "wlroots/wlroots_input.h"
#include "x11/foreground_window.h"
#include "x11/x11_input.h"

namespace qvhc::exports {

namespace {

std::unique_ptr<Input> currentInput;

}  // namespace

std::mutex& inputMutex() {
    static std::mutex mutex;
    return mutex;
}

Input& injector() {
    if (!currentInput && sessionBackend() == DesktopBackend::Portal) {
        // The compositor draws its own lock screen: nothing to hand over to
        // the lock-screen helper, which speaks X11.
        currentInput = std::make_unique<PortalInput>(PortalSession::shared());
    }
    if (!currentInput && sessionBackend() == DesktopBackend::Wlroots) {
        // As on the portal: the compositor draws its own lock screen.
        currentInput = std::make_unique<WlrootsInput>();
    }
    if (!currentInput) {
        auto screen = std::make_shared<SecureScreen>(SecureScreen::ofThisSession());
        auto elevated = std::make_shared<ElevatedForeground>(ServiceSettings::file(),
                                                             SecurePipeClient::steadyMs);
        currentInput = std::make_unique<SwitchingInput>(
            std::make_unique<X11Input>(),
            SwitchingInput::Probes{[screen] { return screen->shown(); },
                                   [elevated] { return elevated->inFront(); }});
    }
    return *currentInput;
}

}  // namespace qvhc::exports

using qvhc::exports::injector;
using qvhc::exports::inputMutex;

extern "C" {

QVHC_EXPORT void qvhc_pointer(int32_t x, int32_t y, int32_t buttons, int32_t width,
                              int32_t height) {
    try {
        if (width <= 0 || height <= 0) {
            return;
        }
        std::lock_guard lock(inputMutex());
        injector().pointer(x, y, buttons, width, height);
    } catch (...) {
    }
}

QVHC_EXPORT void qvhc_scroll(int32_t dx, int32_t dy) {
    try {
        std::lock_guard lock(inputMutex());
        injector().scroll(dx, dy);
    } catch (...) {
    }
}

QVHC_EXPORT void qvhc_key(int32_t keyCode, int32_t down) {
    try {
        std::lock_guard lock(inputMutex());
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
        std::lock_guard lock(inputMutex());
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
        std::lock_guard lock(inputMutex());
        injector().touch(copy.data(), count, width, height);
    } catch (...) {
    }
}

QVHC_EXPORT int32_t qvhc_touch_available(void) {
    try {
        std::lock_guard lock(inputMutex());
        return injector().touchAvailable() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
