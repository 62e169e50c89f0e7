#include "linux/keep_awake.h"

#include "linux/logind.h"

namespace qvhc {

namespace {

constexpr char kWho[] = "Quorlaven Host";
constexpr char kWhy[] = "A device is watching this PC";
constexpr char kScreenSaver[] = "org.freedesktop.ScreenSaver";
constexpr char kScreenSaverPath[] = "/org/freedesktop/ScreenSaver";

}  // namespace

KeepAwake::~KeepAwake() {
    set(false);
}

void KeepAwake::set(bool on) {
    if (!on) {
        inhibitor_.reset();
        releaseScreensaver();
        return;
    }
    if (!inhibitor_.valid()) {
        if (auto logind = Logind::connect())
            inhibitor_ = logind->inhibit("idle:sleep", kWho, kWhy, "block");
    }
    if (!cookie_)
        holdScreensaver();
}

void KeepAwake::holdScreensaver() {
    sessionBus_ = DBusConnection::session();
    if (!sessionBus_)
        return;
    VariantPtr reply = sessionBus_->call(kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit",
                                         g_variant_new("(ss)", kWho, kWhy), "(u)");
    if (!reply) {
        // No screensaver service in this session: nothing to hold.
        sessionBus_.reset();
        return;
    }
    guint32 cookie = 0;
    g_variant_get(reply.get(), "(u)", &cookie);
    cookie_ = cookie;
}

void KeepAwake::releaseScreensaver() {
    if (sessionBus_ && cookie_) {
        sessionBus_->call(kScreenSaver, kScreenSaverPath, kScreenSaver, "UnInhibit",
                          g_variant_new("(u)", *cookie_), nullptr);
    }
    cookie_.reset();
    sessionBus_.reset();
}

}  // namespace qvhc
