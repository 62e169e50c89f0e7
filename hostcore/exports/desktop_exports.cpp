// The desktop exports: apps (the session's XDG desktop entries; launching
// never uses a shell), the window list and window fitting (the X display
// named by DISPLAY; on a wlroots desktop the compositor's window list, and
// no fitting), and menus and text fields through the automation worker.
// Every export catches everything.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "atspi/atspi_automation.h"
#include "automation_worker.h"
#include "captured_window.h"
#include "display_list.h"
#include "exports/injector.h"
#include "portal/desktop_backend.h"
#include "qv_hostcore.h"
#include "window_list.h"
#include "wlroots/foreign_toplevels.h"
#include "x11/ewmh.h"
#include "x11/x11_connection.h"
#include "x11/x11_window_fitter.h"
#include "x11/x11_window_list.h"
#include "xdg/xdg_apps.h"

namespace {

using qvhc::exports::injector;
using qvhc::exports::inputMutex;

// Automation's input goes through the same injector as the devices' own, so
// the two never interleave half-way through a press.
class InjectorInput : public qvhc::AutomationInput {
public:
    void rightClick(int32_t x, int32_t y, int32_t width, int32_t height) override {
        if (width <= 0 || height <= 0) {
            return;
        }
        std::lock_guard lock(inputMutex());
        injector().pointer(x, y, qvhc::kButtonRight, width, height);
        injector().pointer(x, y, 0, width, height);
    }
    void tapKey(int32_t keysym) override {
        std::lock_guard lock(inputMutex());
        injector().key(keysym, true);
        injector().key(keysym, false);
    }
    void focusCapturedWindow() override {
        const int64_t window = qvhc::CapturedWindow::get();
        if (window > 0 && qvhc::sessionBackend() == qvhc::DesktopBackend::Wlroots) {
            qvhc::ForeignToplevels::shared().activate(window);
            return;
        }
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

}  // namespace

extern "C" {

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

QVHC_EXPORT int32_t qvhc_windows(char* buf, int32_t capacity) {
    try {
        const bool wlroots = qvhc::sessionBackend() == qvhc::DesktopBackend::Wlroots;
        return qvhc::copyJsonResult(
            qvhc::windowListJson(wlroots ? qvhc::ForeignToplevels::shared().windows(getpid())
                                         : qvhc::X11WindowList::windows()),
            buf, capacity);
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT void qvhc_window_fit(int64_t window, int32_t width, int32_t height) {
    try {
        // A wlroots compositor lets no other program move or size a window;
        // its window ids are not X windows either.
        if (qvhc::sessionBackend() == qvhc::DesktopBackend::Wlroots) {
            return;
        }
        fitter().fit(window, width, height);
    } catch (...) {
    }
}

QVHC_EXPORT void qvhc_windows_restore(int64_t keep) {
    try {
        if (qvhc::sessionBackend() == qvhc::DesktopBackend::Wlroots) {
            return;
        }
        fitter().restore(keep);
    } catch (...) {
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

}  // extern "C"
