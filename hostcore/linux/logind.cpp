#include "linux/logind.h"

#include <unistd.h>

#include <cstdlib>

namespace qvhc {

namespace {

constexpr char kService[] = "org.freedesktop.login1";
constexpr char kManagerPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";
constexpr char kSession[] = "org.freedesktop.login1.Session";
constexpr char kSeat[] = "org.freedesktop.login1.Seat";

}  // namespace

std::unique_ptr<Logind> Logind::connect() {
    auto bus = DBusConnection::system();
    if (!bus)
        return nullptr;
    return std::unique_ptr<Logind>(new Logind(std::move(bus)));
}

std::optional<std::string> Logind::objectPath(const char* method, GVariant* args) {
    VariantPtr reply = bus_->call(kService, kManagerPath, kManager, method, args, "(o)");
    if (!reply)
        return std::nullopt;
    const gchar* path = nullptr;
    g_variant_get(reply.get(), "(&o)", &path);
    return std::string(path);
}

std::optional<std::string> Logind::ownSession() {
    if (auto path = objectPath("GetSessionByPID", g_variant_new("(u)", guint32(getpid()))))
        return path;
    const char* id = std::getenv("XDG_SESSION_ID");
    if (id && *id) {
        if (auto path = objectPath("GetSession", g_variant_new("(s)", id)))
            return path;
    }
    return firstSessionOfUserOnSeat0();
}

std::optional<std::string> Logind::firstSessionOfUserOnSeat0() {
    VariantPtr reply = bus_->call(kService, kManagerPath, kManager, "ListSessions", nullptr,
                                  "(a(susso))");
    if (!reply)
        return std::nullopt;
    GVariantIter* sessions = nullptr;
    g_variant_get(reply.get(), "(a(susso))", &sessions);
    std::optional<std::string> found;
    const gchar* id = nullptr;
    guint32 uid = 0;
    const gchar* user = nullptr;
    const gchar* seat = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_next(sessions, "(&su&s&s&o)", &id, &uid, &user, &seat, &path)) {
        if (!found && uid == getuid() && std::string(seat) == "seat0")
            found = path;
    }
    g_variant_iter_free(sessions);
    return found;
}

std::optional<Logind::SeatSession> Logind::activeOfSeat(const std::string& seat) {
    auto seatPath = objectPath("GetSeat", g_variant_new("(s)", seat.c_str()));
    if (!seatPath)
        return std::nullopt;
    VariantPtr active = bus_->property(kService, seatPath->c_str(), kSeat, "ActiveSession");
    if (!active || !g_variant_is_of_type(active.get(), G_VARIANT_TYPE("(so)")))
        return std::nullopt;
    const gchar* id = nullptr;
    const gchar* path = nullptr;
    g_variant_get(active.get(), "(&s&o)", &id, &path);
    // An empty id and "/" stand for no session.
    if (!*id || std::string(path) == "/")
        return std::nullopt;
    return SeatSession{id, path};
}

std::optional<std::string> Logind::activeSessionOfSeat0() {
    const auto active = activeOfSeat("seat0");
    return active ? std::optional(active->path) : std::nullopt;
}

std::optional<std::string> Logind::text(const std::string& session, const char* property) {
    VariantPtr value = bus_->property(kService, session.c_str(), kSession, property);
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING))
        return std::nullopt;
    return std::string(g_variant_get_string(value.get(), nullptr));
}

std::optional<bool> Logind::flag(const std::string& session, const char* property) {
    VariantPtr value = bus_->property(kService, session.c_str(), kSession, property);
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
        return std::nullopt;
    return g_variant_get_boolean(value.get()) != FALSE;
}

std::optional<std::string> Logind::activeSession(const std::string& seat) {
    const auto active = activeOfSeat(seat);
    return active ? std::optional(active->id) : std::nullopt;
}

std::optional<LogindSession> Logind::session(const std::string& id) {
    const auto path = objectPath("GetSession", g_variant_new("(s)", id.c_str()));
    if (!path)
        return std::nullopt;
    VariantPtr reply = bus_->call(kService, path->c_str(), "org.freedesktop.DBus.Properties", "GetAll",
                                  g_variant_new("(s)", kSession), "(a{sv})");
    if (!reply)
        return std::nullopt;
    VariantPtr all(g_variant_get_child_value(reply.get(), 0));
    GVariantDict dict;
    g_variant_dict_init(&dict, all.get());
    LogindSession s;
    s.id = id;
    guint32 uid = 0;
    const gchar* userPath = nullptr;
    if (!g_variant_dict_lookup(&dict, "User", "(u&o)", &uid, &userPath)) {
        g_variant_dict_clear(&dict);
        return std::nullopt;
    }
    s.uid = uid;
    const gchar* seatId = nullptr;
    const gchar* seatPath = nullptr;
    if (g_variant_dict_lookup(&dict, "Seat", "(&s&o)", &seatId, &seatPath))
        s.seat = seatId;
    auto text = [&dict](const char* name) {
        const gchar* value = nullptr;
        return g_variant_dict_lookup(&dict, name, "&s", &value) ? std::string(value) : std::string();
    };
    s.user = text("Name");
    s.display = text("Display");
    s.type = text("Type");
    s.sessionClass = text("Class");
    s.state = text("State");
    guint32 leader = 0;
    if (g_variant_dict_lookup(&dict, "Leader", "u", &leader))
        s.leader = leader;
    gboolean locked = TRUE;
    s.lockedHintRead = g_variant_dict_lookup(&dict, "LockedHint", "b", &locked);
    s.lockedHint = locked != FALSE;
    g_variant_dict_clear(&dict);
    return s;
}

std::optional<std::string> Logind::sessionOfProcess(pid_t pid) {
    const auto path = objectPath("GetSessionByPID", g_variant_new("(u)", guint32(pid)));
    if (!path)
        return std::nullopt;
    return text(*path, "Id");
}

bool Logind::unlockSession(const std::string& id) {
    return bus_->call(kService, kManagerPath, kManager, "UnlockSession", g_variant_new("(s)", id.c_str()),
                      "()") != nullptr;
}

bool Logind::activateSession(const std::string& id) {
    return bus_->call(kService, kManagerPath, kManager, "ActivateSession",
                      g_variant_new("(s)", id.c_str()), "()") != nullptr;
}

UniqueFd Logind::inhibit(const char* what, const char* who, const char* why, const char* mode) {
    return bus_->callForFd(kService, kManagerPath, kManager, "Inhibit",
                           g_variant_new("(ssss)", what, who, why, mode));
}

}  // namespace qvhc
