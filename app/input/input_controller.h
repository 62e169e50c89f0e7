#pragma once

#include "protocol/control_message.h"

namespace qv {

class ControlConnection;
class InputBinding;
class StreamController;

// Turns a viewer's input messages into calls of the host core's injector:
// each accepted message is exactly one call, in arrival order, with the
// running picture's size where the library maps coordinates. Who may send
// them (viewers) and the lock rule are the dispatch table's; a message that
// does not decode, or that needs a picture while none runs, is dropped
// silently.
class InputController {
public:
    InputController(InputBinding& input, const StreamController& stream)
        : input_(input), stream_(stream) {}

    void handlePointer(ControlConnection& connection, const ControlMessage& message);
    void handleScroll(ControlConnection& connection, const ControlMessage& message);
    void handleKey(ControlConnection& connection, const ControlMessage& message);
    void handlePen(ControlConnection& connection, const ControlMessage& message);
    void handleTouch(ControlConnection& connection, const ControlMessage& message);

private:
    InputBinding& input_;
    const StreamController& stream_;
};

}  // namespace qv
