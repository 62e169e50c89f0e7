#pragma once

#include <vector>

#include "app/connection/request_dispatcher.h"

namespace qv {

class AppsAndWindows;
class AudioPipeline;
class ClockProbe;
class InputController;
class StatsFeed;
class StreamController;
class UnlockRequests;
class TextBridge;
class WindowMenus;

// The objects that handle device messages; a null one is a subsystem that is
// not there (no host core library), and its messages are dropped.
struct MessageHandlers {
    ClockProbe* clock = nullptr;
    StreamController* stream = nullptr;
    InputController* input = nullptr;
    AudioPipeline* audio = nullptr;
    AppsAndWindows* lists = nullptr;
    StatsFeed* stats = nullptr;
    UnlockRequests* unlock = nullptr;
    TextBridge* text = nullptr;
    WindowMenus* menus = nullptr;
};

// Every message type a device may send: its audience, whether it is dropped
// while the lock screen is shown, and its handler.
std::vector<RequestDispatcher::Route> messageTable(const MessageHandlers& handlers);

}  // namespace qv
