#include "app/desktop/apps_and_windows.h"

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>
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
    reader_.setMaxThreadCount(1);
    timer_.setInterval(kWindowInterval);
    connect(&timer_, &QTimer::timeout, this, [this] { read(); });
}

// A read in flight finishes on the reader thread; its answer is dropped.
AppsAndWindows::~AppsAndWindows() {
    *alive_ = false;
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
    if (Subscriber* subscriber = find(connection))
        ++subscriber->asked;
    else
        subscribers_.push_back({connection.shared_from_this(), {}});
    read();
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

void AppsAndWindows::read() {
    if (subscribers_.empty() || !available())
        return;
    if (reading_) {
        readAgain_ = true;
        return;
    }
    readAndSend();
}

AppsAndWindows::Reading AppsAndWindows::readLibrary(HostCore& core, bool withApps,
                                                    std::set<std::string> knownIcons) {
    Reading reading;
    reading.windows = listOrEmpty([&] { return core.desktop().windows(); });
    if (withApps) {
        std::vector<Json> apps;
        for (const Json& app : listOrEmpty([&] { return core.desktop().apps(); })) {
            Json entry = Json::object();
            for (const auto& [member, value] : app.items())
                entry[member] = asText(value);
            apps.push_back(std::move(entry));
        }
        reading.apps = std::move(apps);
    }
    auto makeIcon = [&](const Json& entry) {
        const std::string bundle = bundleOf(entry);
        if (bundle.empty() || !knownIcons.insert(bundle).second)
            return;
        // A library without icons, or without this one: remembered as none.
        std::optional<Bytes> png;
        try {
            png = core.desktop().icon(QString::fromStdString(bundle));
        } catch (const std::exception& e) {
            qCWarning(lcDesktop) << "no icon for" << QString::fromStdString(bundle) << e.what();
        }
        reading.icons[bundle] = png ? base64Encode(*png) : std::string();
    };
    for (const Json& window : reading.windows)
        makeIcon(window);
    for (const Json& app : reading.apps ? *reading.apps : std::vector<Json>{})
        makeIcon(app);
    return reading;
}

QCoro::Task<> AppsAndWindows::readAndSend() {
    reading_ = true;
    const std::shared_ptr<bool> alive = alive_;
    const bool appsDue = !apps_ || clock_.now() - appsTime_ >= kAppCacheAge;
    bool anyAsked = false;
    for (Subscriber& subscriber : subscribers_) {
        subscriber.inRead = subscriber.asked;
        anyAsked = anyAsked || subscriber.answeredByRead();
    }
    const bool withApps = appsDue && anyAsked;
    std::set<std::string> knownIcons;
    for (const auto& [bundle, png] : icons_)
        knownIcons.insert(bundle);
    HostCore& core = core_;
    QFuture<Reading> future = QtConcurrent::run(&reader_, [&core, withApps, knownIcons] {
        return readLibrary(core, withApps, knownIcons);
    });
    Reading reading = co_await future;
    if (!*alive)
        co_return;
    reading_ = false;
    icons_.merge(reading.icons);
    if (reading.apps) {
        apps_ = std::move(reading.apps);
        appsTime_ = clock_.now();
    }
    if (available()) {
        sendWindows(reading.windows);
        for (Subscriber& subscriber : subscribers_) {
            if (!subscriber.answeredByRead())
                continue;
            subscriber.answered = subscriber.inRead;
            sendApps(subscriber);
        }
    }
    if (std::exchange(readAgain_, false))
        read();
}

// To every subscriber when the list (or the captured window) changed, and to
// those whose subscription this read answers in any case.
void AppsAndWindows::sendWindows(const std::vector<Json>& windows) {
    const std::optional<std::int64_t> active = stream_->runningWindow();
    const std::string document =
        Json::array({windows, active ? Json(*active) : Json(nullptr)}).dump();
    const bool changed = lastWindows_ != document;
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
        if (!changed && !subscriber.answeredByRead())
            continue;
        Json icons = Json::object();
        for (const Json& window : windows) {
            const std::string bundle = bundleOf(window);
            if (bundle.empty() || subscriber.sentIcons.count(bundle))
                continue;
            const auto png = icons_.find(bundle);
            if (png == icons_.end() || png->second.empty())
                continue;
            icons[bundle] = png->second;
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
    if (!apps_)
        return;
    Json icons = Json::object();
    for (const Json& app : *apps_) {
        const std::string bundle = bundleOf(app);
        if (bundle.empty() || subscriber.sentIcons.count(bundle))
            continue;
        if (const auto png = icons_.find(bundle); png != icons_.end() && !png->second.empty())
            icons[bundle] = png->second;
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
        // Starting a program may take a while: off the event loop, in turn
        // with the reads.
        reader_.start(
            [&core = core_, what] { core.desktop().launch(QString::fromStdString(what)); });
        return;
    }
}

}  // namespace qv
