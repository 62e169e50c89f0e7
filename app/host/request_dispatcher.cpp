#include "app/host/request_dispatcher.h"

#include <QLoggingCategory>
#include <chrono>

#include "app/host/control_connection.h"
#include "protocol/byte_order.h"
#include "protocol/message_type.h"

namespace qv {

Q_LOGGING_CATEGORY(lcDispatch, "qv.dispatch")

std::optional<RequestDispatcher::Audience> RequestDispatcher::audienceOf(std::uint8_t type) {
    switch (type) {
        // From any established connection.
        case msg::kAudioStart:  // type 2 after the information exchange
        case msg::kAudioStop:
        case msg::kStreamStart:
        case msg::kStreamStop:
        case msg::kClockProbe:
        case msg::kUdpReady:
        case msg::kStatsSubscribe:
        case msg::kAppsSubscribe:
            return Audience::AnyConnection;
        // Only from connections that receive the picture.
        case msg::kKeyframeRequest:
        case msg::kPointerEvent:
        case msg::kScrollEvent:
        case msg::kKeyEvent:
        case msg::kPenEvent:
        case msg::kUnlockRequest:
        case msg::kIgnoredViewerMessage:
        case msg::kBitrateRequest:
        case msg::kGesture:
        case msg::kTouchEvent:
        case msg::kTextEdit:
        case msg::kMenuRequest:
        case msg::kMenuPick:
            return Audience::Viewers;
        // Only from connections subscribed to the app list.
        case msg::kAppLaunch:
            return Audience::Subscribers;
        default:
            return std::nullopt;  // pings are answered before dispatch
    }
}

bool RequestDispatcher::droppedWhileLocked(std::uint8_t type) {
    switch (type) {
        case msg::kPointerEvent:
        case msg::kScrollEvent:
        case msg::kKeyEvent:
        case msg::kPenEvent:
        case msg::kAppLaunch:
        case msg::kGesture:
        case msg::kTouchEvent:
        case msg::kTextEdit:
        case msg::kMenuRequest:
        case msg::kMenuPick:
            return true;
        default:
            return false;
    }
}

RequestDispatcher::RequestDispatcher(HostState state, WallClockMicros now)
    : state_(std::move(state)), now_(std::move(now)) {
    if (!now_) {
        now_ = [] {
            return std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
    setHandler(msg::kClockProbe,
               [this](ControlConnection& c, const ControlMessage& m) { answerClockProbe(c, m); });
    // Accepted from viewers, and deliberately nothing happens.
    setHandler(msg::kIgnoredViewerMessage, [](ControlConnection&, const ControlMessage&) {});
}

void RequestDispatcher::setHandler(std::uint8_t type, Handler handler) {
    if (type <= kHighestType)
        handlers_[type] = std::move(handler);
}

void RequestDispatcher::dispatch(ControlConnection& connection, const ControlMessage& message) {
    const std::uint8_t type = message.type;
    if (state_.locked && state_.locked() && droppedWhileLocked(type))
        return;
    if (type > kHighestType)
        return;
    const std::optional<Audience> audience = audienceOf(type);
    if (!audience)
        return;
    if (*audience == Audience::Viewers && !(state_.isViewer && state_.isViewer(connection)))
        return;
    if (*audience == Audience::Subscribers &&
        !(state_.isAppsSubscriber && state_.isAppsSubscriber(connection))) {
        return;
    }
    const Handler& handler = handlers_[type];
    if (!handler)
        return;
    try {
        handler(connection, message);
    } catch (const std::exception& e) {
        qCWarning(lcDispatch) << "handling message type" << type << "failed:" << e.what();
    }
}

void RequestDispatcher::answerClockProbe(ControlConnection& connection,
                                         const ControlMessage& message) {
    if (message.payload.size() < 8)
        return;
    Bytes reply;
    reply.reserve(16);
    appendLittleEndian64(reply, readLittleEndian64(message.payload.data()));
    appendLittleEndian64(reply, now_());
    connection.send(msg::kClockReply, reply);
}

}  // namespace qv
