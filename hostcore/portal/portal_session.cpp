#include "portal/portal_session.h"

#include <gio/gunixfdlist.h>

#include <cstdio>
#include <thread>

#include "linux/dbus_connection.h"
#include "qv_hostcore.h"

namespace qvhc {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";

// Fresh sessions drop input until their devices are set up.
constexpr auto kWarmUp = std::chrono::milliseconds(1000);

constexpr uint32_t kMonitorSource = 1;
constexpr int32_t kShiftKeysym = 0xffe1;
constexpr uint32_t kCursorEmbedded = 2;
constexpr uint32_t kCursorMetadata = 4;

struct Waiter {
    bool answered = false;
    uint32_t code = 2;
    GVariant* results = nullptr;
};

void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
    auto* waiter = static_cast<Waiter*>(data);
    if (waiter->answered) {
        return;
    }
    waiter->answered = true;
    g_variant_get(parameters, "(u@a{sv})", &waiter->code, &waiter->results);
}

void onClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
              gpointer data) {
    static_cast<std::atomic<bool>*>(data)->store(true);
}

std::string lookupString(GVariant* dict, const char* key) {
    const gchar* value = nullptr;
    return dict && g_variant_lookup(dict, key, "&s", &value) ? value : "";
}

std::vector<PortalStream> parseStreams(GVariant* results) {
    std::vector<PortalStream> streams;
    GVariantIter* iter = nullptr;
    if (!results || !g_variant_lookup(results, "streams", "a(ua{sv})", &iter)) {
        return streams;
    }
    uint32_t node = 0;
    GVariant* properties = nullptr;
    int32_t index = 0;
    while (g_variant_iter_next(iter, "(u@a{sv})", &node, &properties)) {
        PortalStream s;
        s.node = node;
        s.area.id = index;
        g_variant_lookup(properties, "position", "(ii)", &s.area.x, &s.area.y);
        g_variant_lookup(properties, "size", "(ii)", &s.area.width, &s.area.height);
        s.area.primary = index == 0;
        streams.push_back(s);
        g_variant_unref(properties);
        ++index;
    }
    g_variant_iter_free(iter);
    return streams;
}

}  // namespace

PortalSession& PortalSession::shared() {
    static PortalSession session;
    return session;
}

PortalSession::PortalSession() : context_(g_main_context_new()) {}

PortalSession::~PortalSession() {
    std::lock_guard lock(startMutex_);
    closeSession();
    g_main_context_unref(context_);
}

bool PortalSession::connect(std::string* why) {
    if (bus_ && !bus_->closed()) {
        return true;
    }
    auto bus = DBusConnection::session();
    if (!bus) {
        *why = "no session bus to reach the desktop portal";
        return false;
    }
    const gchar* unique = g_dbus_connection_get_unique_name(bus->raw());
    // The portal names request objects after the caller: ":1.42" -> "1_42".
    std::string sender = unique && *unique == ':' ? unique + 1 : "";
    for (char& c : sender) {
        if (c == '.') {
            c = '_';
        }
    }
    std::lock_guard state(stateMutex_);
    session_.clear();
    streams_.clear();
    devices_ = 0;
    sender_ = sender;
    bus_ = std::move(bus);
    return true;
}

PortalSession::Outcome PortalSession::ensureStarted(std::string* why) {
    std::lock_guard lock(startMutex_);
    if (!connect(why)) {
        return Outcome::Failed;
    }
    dispatchPending();
    if (closed_.exchange(false)) {
        closeSession();
    }
    {
        std::lock_guard state(stateMutex_);
        if (!session_.empty()) {
            return Outcome::Started;
        }
    }
    const Outcome outcome = createAndStart(why);
    if (outcome != Outcome::Started) {
        closeSession();
    }
    return outcome;
}

PortalSession::Outcome PortalSession::createAndStart(std::string* why) {
    Response created;
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    const std::string sessionToken = "qvsession" + std::to_string(++requestCount_);
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(sessionToken.c_str()));
    if (!request(kRemoteDesktop, "CreateSession", "", &options, nullptr, kCallWaitMs, &created,
                 why)) {
        return Outcome::Failed;
    }
    const std::string session = lookupString(created.results, "session_handle");
    g_variant_unref(created.results);
    if (session.empty()) {
        *why = "the desktop portal made no remote-desktop session";
        return Outcome::Failed;
    }
    {
        std::lock_guard state(stateMutex_);
        session_ = session;
    }
    g_main_context_push_thread_default(context_);
    closedSubscription_ = g_dbus_connection_signal_subscribe(
        bus_->raw(), kPortal, "org.freedesktop.portal.Session", "Closed", session.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onClosed, &closed_, nullptr);
    g_main_context_pop_thread_default(context_);

    Response answer;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(
        &options, "{sv}", "types",
        g_variant_new_uint32(availableDeviceTypes() & (kKeyboard | kPointer | kTouchscreen)));
    if (!request(kRemoteDesktop, "SelectDevices", session, &options, nullptr, kCallWaitMs, &answer,
                 why)) {
        return Outcome::Failed;
    }
    g_variant_unref(answer.results);

    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kMonitorSource));
    // The cursor apart from the picture where offered: the device draws it,
    // and a moving pointer then costs no new picture.
    const uint32_t cursor =
        (availableCursorModes() & kCursorMetadata) ? kCursorMetadata : kCursorEmbedded;
    g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(cursor));
    if (!request(kScreenCast, "SelectSources", session, &options, nullptr, kCallWaitMs, &answer,
                 why)) {
        return Outcome::Failed;
    }
    g_variant_unref(answer.results);

    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    sharingState_ = QVHC_SHARING_ASKING;
    const bool answered =
        request(kRemoteDesktop, "Start", session, &options, "", kDialogWaitMs, &answer, why);
    sharingState_ = answered && answer.code == 1 ? QVHC_SHARING_REFUSED : QVHC_SHARING_FREE;
    if (!answered) {
        return Outcome::Failed;
    }
    if (answer.code == 1) {
        g_variant_unref(answer.results);
        *why = "Screen sharing was refused on this PC";
        std::fprintf(stderr, "%s\n", why->c_str());
        return Outcome::Refused;
    }
    std::vector<PortalStream> streams = parseStreams(answer.results);
    uint32_t devices = 0;
    g_variant_lookup(answer.results, "devices", "u", &devices);
    g_variant_unref(answer.results);
    if (streams.empty()) {
        *why = "the desktop shared no screen";
        return Outcome::Failed;
    }
    {
        std::lock_guard state(stateMutex_);
        streams_ = std::move(streams);
        startedAt_ = std::chrono::steady_clock::now();
        warmedUp_ = false;
    }
    devices_ = devices;
    // Something for the new pointer and keyboard to do at once: the desktop
    // makes each device on its first event and drops that event, so the
    // first real ones must not be it. A lone Shift does nothing anywhere.
    auto send = [&](const char* method, GVariant* args) {
        g_dbus_connection_call(bus_->raw(), kPortal, kPortalPath, kRemoteDesktop, method, args,
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    };
    send("NotifyPointerMotion", g_variant_new("(oa{sv}dd)", session.c_str(), nullptr, 0.0, 0.0));
    if (devices & kKeyboard) {
        for (const uint32_t state : {1u, 0u}) {
            send("NotifyKeyboardKeysym",
                 g_variant_new("(oa{sv}iu)", session.c_str(), nullptr, kShiftKeysym, state));
        }
    }
    return Outcome::Started;
}

bool PortalSession::request(const char* interface, const char* method, const std::string& session,
                            GVariantBuilder* options, const char* parentWindow, int timeoutMs,
                            Response* out, std::string* why) {
    const std::string token = "qvrequest" + std::to_string(++requestCount_);
    const std::string path = std::string(kPortalPath) + "/request/" + sender_ + "/" + token;
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    GVariant* args = session.empty() ? g_variant_new("(a{sv})", options)
                     : parentWindow
                         ? g_variant_new("(osa{sv})", session.c_str(), parentWindow, options)
                         : g_variant_new("(oa{sv})", session.c_str(), options);

    Waiter waiter;
    g_main_context_push_thread_default(context_);
    // Subscribed before the call: the answer can come before the call returns.
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus_->raw(), kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &waiter, nullptr);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_->raw(), kPortal, kPortalPath, interface, method, args, G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, kCallWaitMs, nullptr, &error);
    bool timedOut = false;
    GSource* timer = nullptr;
    if (reply) {
        g_variant_unref(reply);
        timer = g_timeout_source_new(static_cast<guint>(timeoutMs));
        g_source_set_callback(
            timer,
            [](gpointer flag) {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &timedOut, nullptr);
        g_source_attach(timer, context_);
        while (!waiter.answered && !timedOut) {
            g_main_context_iteration(context_, TRUE);
        }
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    g_dbus_connection_signal_unsubscribe(bus_->raw(), subscription);
    g_main_context_pop_thread_default(context_);

    if (!reply) {
        *why = std::string("the desktop portal refused ") + method + ": " +
               (error ? error->message : "no answer");
        if (error) {
            g_error_free(error);
        }
        return false;
    }
    if (!waiter.answered) {
        // Takes the dialog down: nobody waits for its answer any more.
        g_dbus_connection_call(bus_->raw(), kPortal, path.c_str(), "org.freedesktop.portal.Request",
                               "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               nullptr, nullptr);
        *why = std::string("the desktop did not answer ") + method + " within " +
               std::to_string(timeoutMs / 1000) + " s";
        return false;
    }
    if (waiter.code != 0 && waiter.code != 1) {
        g_variant_unref(waiter.results);
        *why = std::string("the desktop portal failed ") + method;
        return false;
    }
    if (waiter.code == 1 && std::string(method) != "Start") {
        g_variant_unref(waiter.results);
        *why = std::string("the desktop cancelled ") + method;
        return false;
    }
    out->code = waiter.code;
    out->results = waiter.results;
    return true;
}

void PortalSession::closeSession() {
    std::string session;
    {
        std::lock_guard state(stateMutex_);
        session.swap(session_);
        streams_.clear();
    }
    devices_ = 0;
    if (!bus_) {
        return;
    }
    if (closedSubscription_) {
        g_dbus_connection_signal_unsubscribe(bus_->raw(), closedSubscription_);
        closedSubscription_ = 0;
    }
    if (!session.empty()) {
        g_dbus_connection_call(bus_->raw(), kPortal, session.c_str(),
                               "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        g_dbus_connection_flush_sync(bus_->raw(), nullptr, nullptr);
    }
}

void PortalSession::dispatchPending() {
    g_main_context_push_thread_default(context_);
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
}

void PortalSession::abandon() {
    std::lock_guard lock(startMutex_);
    closeSession();
}

std::vector<PortalStream> PortalSession::streams() {
    std::lock_guard state(stateMutex_);
    return streams_;
}

UniqueFd PortalSession::openPipeWireRemote() {
    std::string session;
    {
        std::lock_guard state(stateMutex_);
        session = session_;
    }
    std::lock_guard lock(startMutex_);
    if (session.empty() || !bus_) {
        return {};
    }
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus_->raw(), kPortal, kPortalPath, kScreenCast, "OpenPipeWireRemote",
        g_variant_new("(oa{sv})", session.c_str(), nullptr), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, kCallWaitMs, nullptr, &fds, nullptr, nullptr);
    UniqueFd fd;
    if (reply && fds) {
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        fd = UniqueFd(g_unix_fd_list_get(fds, index, nullptr));
    }
    if (reply) {
        g_variant_unref(reply);
    }
    if (fds) {
        g_object_unref(fds);
    }
    return fd;
}

uint32_t PortalSession::portalProperty(const char* interface, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_->raw(), kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kCallWaitMs, nullptr, nullptr);
    if (!reply) {
        return 0;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const uint32_t result =
        g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value) : 0;
    g_variant_unref(value);
    g_variant_unref(reply);
    return result;
}

uint32_t PortalSession::availableSourceTypes() {
    return portalProperty(kScreenCast, "AvailableSourceTypes");
}

uint32_t PortalSession::availableCursorModes() {
    return portalProperty(kScreenCast, "AvailableCursorModes");
}

uint32_t PortalSession::availableDeviceTypes() {
    return portalProperty(kRemoteDesktop, "AvailableDeviceTypes");
}

void PortalSession::waitForWarmUp() {
    std::chrono::steady_clock::time_point until;
    {
        std::lock_guard state(stateMutex_);
        if (warmedUp_) {
            return;
        }
        warmedUp_ = true;
        until = startedAt_ + kWarmUp;
    }
    std::this_thread::sleep_until(until);
    // The warm-up's Shift release may have been the event the new keyboard
    // dropped, leaving Shift down; releasing a key that is up does nothing.
    if (devices_.load() & kKeyboard) {
        const int32_t shift = kShiftKeysym;
        notify(
            "NotifyKeyboardKeysym",
            [](const char* s, const void* v) {
                return g_variant_new("(oa{sv}iu)", s, nullptr, *static_cast<const int32_t*>(v), 0u);
            },
            &shift);
    }
}

bool PortalSession::currentSession(std::string* session, GDBusConnection** connection) {
    std::lock_guard state(stateMutex_);
    if (session_.empty() || !bus_) {
        return false;
    }
    *session = session_;
    *connection = G_DBUS_CONNECTION(g_object_ref(bus_->raw()));
    return true;
}

void PortalSession::notify(const char* method, GVariant* (*build)(const char*, const void*),
                           const void* values) {
    std::string session;
    GDBusConnection* connection = nullptr;
    if (!currentSession(&session, &connection)) {
        return;
    }
    g_dbus_connection_call(connection, kPortal, kPortalPath, kRemoteDesktop, method,
                           build(session.c_str(), values), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    g_object_unref(connection);
}

namespace {

struct Motion {
    uint32_t node;
    uint32_t slot;
    double x;
    double y;
};

struct Press {
    int32_t code;
    bool pressed;
};

}  // namespace

void PortalSession::pointerMotionAbsolute(uint32_t node, double x, double y) {
    const Motion m{node, 0, x, y};
    notify(
        "NotifyPointerMotionAbsolute",
        [](const char* s, const void* v) {
            auto* m = static_cast<const Motion*>(v);
            return g_variant_new("(oa{sv}udd)", s, nullptr, m->node, m->x, m->y);
        },
        &m);
}

void PortalSession::pointerButton(int32_t code, bool pressed) {
    waitForWarmUp();
    const Press p{code, pressed};
    notify(
        "NotifyPointerButton",
        [](const char* s, const void* v) {
            auto* p = static_cast<const Press*>(v);
            return g_variant_new("(oa{sv}iu)", s, nullptr, p->code, p->pressed ? 1u : 0u);
        },
        &p);
}

void PortalSession::pointerAxisDiscrete(uint32_t axis, int32_t steps) {
    const Press p{steps, axis != 0};
    notify(
        "NotifyPointerAxisDiscrete",
        [](const char* s, const void* v) {
            auto* p = static_cast<const Press*>(v);
            return g_variant_new("(oa{sv}ui)", s, nullptr, p->pressed ? 1u : 0u, p->code);
        },
        &p);
}

void PortalSession::keyboardKeysym(int32_t keysym, bool pressed) {
    waitForWarmUp();
    const Press p{keysym, pressed};
    notify(
        "NotifyKeyboardKeysym",
        [](const char* s, const void* v) {
            auto* p = static_cast<const Press*>(v);
            return g_variant_new("(oa{sv}iu)", s, nullptr, p->code, p->pressed ? 1u : 0u);
        },
        &p);
}

void PortalSession::touchDown(uint32_t node, uint32_t slot, double x, double y) {
    waitForWarmUp();
    const Motion m{node, slot, x, y};
    notify(
        "NotifyTouchDown",
        [](const char* s, const void* v) {
            auto* m = static_cast<const Motion*>(v);
            return g_variant_new("(oa{sv}uudd)", s, nullptr, m->node, m->slot, m->x, m->y);
        },
        &m);
}

void PortalSession::touchMotion(uint32_t node, uint32_t slot, double x, double y) {
    const Motion m{node, slot, x, y};
    notify(
        "NotifyTouchMotion",
        [](const char* s, const void* v) {
            auto* m = static_cast<const Motion*>(v);
            return g_variant_new("(oa{sv}uudd)", s, nullptr, m->node, m->slot, m->x, m->y);
        },
        &m);
}

void PortalSession::touchUp(uint32_t slot) {
    const Motion m{0, slot, 0, 0};
    notify(
        "NotifyTouchUp",
        [](const char* s, const void* v) {
            return g_variant_new("(oa{sv}u)", s, nullptr, static_cast<const Motion*>(v)->slot);
        },
        &m);
}

}  // namespace qvhc
