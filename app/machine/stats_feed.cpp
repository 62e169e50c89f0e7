#include "app/machine/stats_feed.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <algorithm>

#include "app/connection/control_connection.h"
#include "app/native/host_core.h"
#include "protocol/message_type.h"

namespace qv {

Q_LOGGING_CATEGORY(lcStats, "qv.stats")

StatsFeed::StatsFeed(HostCore* core, std::function<bool()> locked)
    : core_(core), locked_(std::move(locked)) {
    timer_.setInterval(kInterval);
    connect(&timer_, &QTimer::timeout, this, [this] { send(); });
}

void StatsFeed::handleSubscribe(ControlConnection& connection, const ControlMessage& message) {
    const ByteSpan payload = message.payload.span();
    if (payload.empty() || payload[0] != 1 || !core_) {
        remove(connection);
        return;
    }
    const bool known = std::any_of(subscribers_.begin(), subscribers_.end(),
                                   [&](const auto& s) { return s.get() == &connection; });
    if (!known)
        subscribers_.push_back(connection.shared_from_this());
    send();
    if (!timer_.isActive())
        timer_.start();
}

void StatsFeed::leave(ControlConnection& connection) {
    remove(connection);
}

void StatsFeed::remove(const ControlConnection& connection) {
    std::erase_if(subscribers_, [&](const auto& s) { return s.get() == &connection; });
    if (subscribers_.empty())
        timer_.stop();
}

QCoro::Task<> StatsFeed::send() {
    if (inFlight_ || !core_ || subscribers_.empty() || (locked_ && locked_()))
        co_return;
    inFlight_ = true;
    std::weak_ptr<bool> alive = alive_;
    std::optional<Json> stats;
    try {
        if (!primed_) {
            // Only the rates' starting point: zeros for every load are not news.
            co_await core_->machine().machineStats();
            if (alive.expired())
                co_return;
            primed_ = true;
            co_await QCoro::sleepFor(firstRateSpan_);
            if (alive.expired())
                co_return;
        }
        stats = co_await core_->machine().machineStats();
    } catch (const std::exception& e) {
        qCWarning(lcStats) << "statistics unavailable:" << e.what();
    }
    if (alive.expired())
        co_return;
    inFlight_ = false;
    if (!stats)
        co_return;  // the next tick tries again
    const std::string text = stats->dump(-1, ' ', false, Json::error_handler_t::replace);
    for (const auto& subscriber : std::vector(subscribers_))
        subscriber->send(msg::kMachineStats, asBytes(text));
}

StatsFeed::~StatsFeed() {
    // A read still running on its worker must not come back to a feed that is gone.
    *alive_ = false;
}

}  // namespace qv
