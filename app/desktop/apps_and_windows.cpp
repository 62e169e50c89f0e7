#include "app/desktop/apps_and_windows.h"

#include <QLoggingCategory>
#include <algorithm>

#include "app/connection/control_connection.h"
#include "app/desktop/desktop_messages.h"
#include "app/native/host_core.h"
#include "app/stream/stream_controller.h"
#include "protocol/base64.h"
#include "protocol/message_type.h"

namespace qv {

Q_LOGGING_CATEGORY(lcDesktop, "qv.desktop")

namespace {

// JSON text for a device; text the library made is valid UTF-8 already, and
// anything else is replaced rather than thrown over.
Bytes encode(const Json& message) {
    const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    return Bytes(text.begin(), text.end());
}

// A list of the library; a library without it lists nothing.
template <typename Fetch>
std::vector<Json> listOrEmpty(Fetch fetch) {
    try {
        return fetch();
    } catch (const HostCoreError& e) {
        qCWarning(lcDesktop) << e.what();
        return {};
    }
}

// A member of a list entry as text, whatever the library made it.
std::string asText(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string bundleOf(const Json& entry) {
    const auto found = entry.find("bundle");
    return found == entry.end() ? std::string() : asText(*found);
}

}  // namespace

AppsAndWindows::AppsAndWindows(HostCore& core, StreamController* stream, const Clock& clock,
                               std::function<bool()> locked)
    : core_(core), stream_(stream), clock_(clock), locked_(std::move(locked)) {
    timer_.setInterval(kWindowInterval);
    connect(&timer_, &QTimer::timeout, this, [this] { sendWindows(nullptr); });
}

bool AppsAndWindows::available() const {
    return stream_ && !(locked_ && locked_());
}

AppsAndWindows::Subscriber* AppsAndWindows::find(const ControlConnection& connection) {
    for (Subscriber& s : subscribers_) {
        if (s.connection.get() == &connection)
            return &s;
    }
    return nullptr;
}

bool AppsAndWindows::isSubscriber(const ControlConnection& connection) const {
    return std::any_of(subscribers_.begin(), subscribers_.end(),
                       [&](const Subscriber& s) { return s.connection.get() == &connection; });
}

void AppsAndWindows::handleSubscribe(ControlConnection& connection, const ControlMessage& message) {
    const ByteSpan payload = message.payload.span();
    // Without the host core library there is nothing to list: any request unsubscribes.
    if (payload.empty() || payload[0] != 1 || !stream_) {
        unsubscribe(connection);
        return;
    }
    Subscriber* subscriber = find(connection);
    if (!subscriber) {
        subscribers_.push_back({connection.shared_from_this(), {}});
        subscriber = &subscribers_.back();
    }
    sendWindows(subscriber);
    sendApps(*subscriber);
    if (!timer_.isActive())
        timer_.start();
}

void AppsAndWindows::leave(ControlConnection& connection) {
    unsubscribe(connection);
}

void AppsAndWindows::unsubscribe(const ControlConnection& connection) {
    std::erase_if(subscribers_,
                  [&](const Subscriber& s) { return s.connection.get() == &connection; });
    if (subscribers_.empty())
        timer_.stop();
}

const std::string& AppsAndWindows::icon(const std::string& bundle) {
    auto found = icons_.find(bundle);
    if (found != icons_.end())
        return found->second;
    // A library without icons, or without this one: remembered as none.
    std::optional<Bytes> png;
    try {
        png = core_.desktop().icon(QString::fromStdString(bundle));
    } catch (const std::exception& e) {
        qCWarning(lcDesktop) << "no icon for" << QString::fromStdString(bundle) << e.what();
    }
    return icons_.emplace(bundle, png ? base64Encode(*png) : std::string()).first->second;
}

void AppsAndWindows::sendWindows(Subscriber* only) {
    if (subscribers_.empty() || !available())
        return;
    const std::vector<Json> windows = listOrEmpty([this] { return core_.desktop().windows(); });
    const std::optional<std::int64_t> active = stream_->runningWindow();
    const std::string document =
        Json::array({windows, active ? Json(*active) : Json(nullptr)}).dump();
    if (!only && lastWindows_ == document)
        return;
    lastWindows_ = document;

    Json listed = Json::array();
    for (const Json& window : windows) {
        Json entry = Json::object();
        for (const char* member : {"id", "app", "bundle", "title"}) {
            if (const auto value = window.find(member); value != window.end())
                entry[member] = *value;
        }
        listed.push_back(std::move(entry));
    }
    for (Subscriber& subscriber : subscribers_) {
        if (only && &subscriber != only)
            continue;
        Json icons = Json::object();
        for (const Json& window : windows) {
            const std::string bundle = bundleOf(window);
            if (bundle.empty() || subscriber.sentIcons.count(bundle))
                continue;
            const std::string& png = icon(bundle);
            if (png.empty())
                continue;
            icons[bundle] = png;
            subscriber.sentIcons.insert(bundle);
        }
        Json message = {{"windows", listed}};
        if (active)
            message["active"] = *active;
        message["icons"] = std::move(icons);
        subscriber.connection->send(msg::kWindowList, encode(message));
    }
}

void AppsAndWindows::sendApps(Subscriber& subscriber) {
    if (!available())
        return;
    if (!apps_ || clock_.now() - appsTime_ >= kAppCacheAge) {
        std::vector<Json> apps;
        for (const Json& app : listOrEmpty([this] { return core_.desktop().apps(); })) {
            Json entry = Json::object();
            for (const auto& [member, value] : app.items())
                entry[member] = asText(value);
            apps.push_back(std::move(entry));
        }
        apps_ = std::move(apps);
        appsTime_ = clock_.now();
    }
    Json icons = Json::object();
    for (const Json& app : *apps_) {
        const std::string bundle = bundleOf(app);
        if (bundle.empty() || subscriber.sentIcons.count(bundle))
            continue;
        if (const std::string& png = icon(bundle); !png.empty())
            icons[bundle] = png;
        subscriber.sentIcons.insert(bundle);
    }
    const Json message = {{"apps", *apps_}, {"icons", std::move(icons)}};
    subscriber.connection->send(msg::kAppList, encode(message));
}

void AppsAndWindows::handleLaunch(ControlConnection& connection, const ControlMessage& message) {
    const std::string bundle = decodeAppLaunch(message.payload.span());
    if (!apps_ || !find(connection) || !available())
        return;
    for (const Json& app : *apps_) {
        if (bundleOf(app) != bundle)
            continue;
        const auto launch = app.find("launch");
        const std::string what = launch != app.end() ? asText(*launch) : bundle;
        if (!core_.hasExport("qvhc_launch")) {
            qCWarning(lcDesktop) << "this host core library cannot launch apps";
            return;
        }
        core_.desktop().launch(QString::fromStdString(what));
        return;
    }
}

}  // namespace qv
