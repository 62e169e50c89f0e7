#include "app/message_table.h"

#include "app/audio/audio_pipeline.h"
#include "app/connection/clock_probe.h"
#include "app/desktop/apps_and_windows.h"
#include "app/desktop/text_bridge.h"
#include "app/desktop/window_menus.h"
#include "app/input/input_controller.h"
#include "app/machine/stats_feed.h"
#include "app/machine/unlock_requests.h"
#include "app/stream/stream_controller.h"
#include "protocol/message_type.h"

namespace qv {

namespace {

using Route = RequestDispatcher::Route;
using Handler = RequestDispatcher::Handler;
constexpr auto kAny = RequestDispatcher::Audience::AnyConnection;
constexpr auto kViewers = RequestDispatcher::Audience::Viewers;
constexpr auto kSubscribers = RequestDispatcher::Audience::Subscribers;
constexpr auto kKept = RequestDispatcher::WhileLocked::Handled;
constexpr auto kDropped = RequestDispatcher::WhileLocked::Dropped;

// A member function of a subsystem as a handler; none when the subsystem is absent.
template <typename Object>
Handler on(Object* object, void (Object::*method)(ControlConnection&, const ControlMessage&)) {
    if (!object)
        return {};
    return [object, method](ControlConnection& c, const ControlMessage& m) {
        (object->*method)(c, m);
    };
}

template <typename Object>
Handler on(Object* object, void (Object::*method)(ControlConnection&)) {
    if (!object)
        return {};
    return [object, method](ControlConnection& c, const ControlMessage&) { (object->*method)(c); };
}

// A viewer that stops watching is let go of what it holds: its releases
// would be dropped from then on.
Handler stopWatching(StreamController* stream, InputController* input) {
    if (!stream)
        return {};
    return [stream, input](ControlConnection& c, const ControlMessage&) {
        if (input)
            input->leave(c);
        stream->handleStop(c);
    };
}

// Accepted, and deliberately nothing happens.
const Handler kIgnored = [](ControlConnection&, const ControlMessage&) {};

// Accepted; its subsystem comes later, so nothing handles it yet.
const Handler kNotYet = {};

}  // namespace

std::vector<Route> messageTable(const MessageHandlers& h) {
    StreamController* stream = h.stream;
    InputController* input = h.input;
    AudioPipeline* audio = h.audio;
    AppsAndWindows* lists = h.lists;
    StatsFeed* stats = h.stats;
    UnlockRequests* unlock = h.unlock;
    TextBridge* text = h.text;
    WindowMenus* menus = h.menus;
    // Pings (6) are answered by the connection itself, before dispatch.
    // clang-format off
    return {
        // type                   who may send  while locked  handler
        {msg::kAudioStart,        kAny,         kKept,        on(audio, &AudioPipeline::handleStart)},  // 2 once established
        {msg::kAudioStop,         kAny,         kKept,        on(audio, &AudioPipeline::handleStop)},
        {msg::kStreamStart,       kAny,         kKept,        on(stream, &StreamController::handleStart)},
        {msg::kStreamStop,        kAny,         kKept,        stopWatching(stream, input)},
        {msg::kKeyframeRequest,   kViewers,     kKept,        on(stream, &StreamController::handleKeyframeRequest)},
        {msg::kPointerEvent,      kViewers,     kDropped,     on(input, &InputController::handlePointer)},
        {msg::kScrollEvent,       kViewers,     kDropped,     on(input, &InputController::handleScroll)},
        {msg::kKeyEvent,          kViewers,     kDropped,     on(input, &InputController::handleKey)},
        {msg::kPenEvent,          kViewers,     kDropped,     on(input, &InputController::handlePen)},
        {msg::kClockProbe,        kAny,         kKept,        on(h.clock, &ClockProbe::handle)},
        {msg::kUnlockRequest,     kViewers,     kKept,        on(unlock, &UnlockRequests::handle)},
        {msg::kIgnoredViewerMessage, kViewers,  kKept,        kIgnored},
        {msg::kBitrateRequest,    kViewers,     kKept,        on(stream, &StreamController::handleBitrateRequest)},
        {msg::kUdpReady,          kAny,         kKept,        on(stream, &StreamController::handleUdpReady)},
        {msg::kStatsSubscribe,    kAny,         kKept,        on(stats, &StatsFeed::handleSubscribe)},
        {msg::kAppsSubscribe,     kAny,         kKept,        on(lists, &AppsAndWindows::handleSubscribe)},
        {msg::kAppLaunch,         kSubscribers, kDropped,     on(lists, &AppsAndWindows::handleLaunch)},
        {msg::kGesture,           kViewers,     kDropped,     kIgnored},
        {msg::kTouchEvent,        kViewers,     kDropped,     on(input, &InputController::handleTouch)},
        {msg::kTextEdit,          kViewers,     kDropped,     on(text, &TextBridge::handleEdit)},
        {msg::kMenuRequest,       kViewers,     kDropped,     on(menus, &WindowMenus::handleRequest)},
        {msg::kMenuPick,          kViewers,     kDropped,     on(menus, &WindowMenus::handlePick)},
    };
    // clang-format on
}

}  // namespace qv
