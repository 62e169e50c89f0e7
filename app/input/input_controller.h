#pragma once

#include <unordered_map>

#include "app/input/held_input.h"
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
// silently. What a viewer holds down is let go when it leaves.
class InputController {
public:
    InputController(InputBinding& input, const StreamController& stream)
        : input_(input), stream_(stream) {}

    void handlePointer(ControlConnection& connection, const ControlMessage& message);
    void handleScroll(ControlConnection& connection, const ControlMessage& message);
    void handleKey(ControlConnection& connection, const ControlMessage& message);
    void handlePen(ControlConnection& connection, const ControlMessage& message);
    void handleTouch(ControlConnection& connection, const ControlMessage& message);
    // The viewer stopped watching or its connection ended: releases the keys,
    // buttons, pen and touches it still holds (those no other viewer holds).
    void leave(ControlConnection& connection);

private:
    HeldInput& held(const ControlConnection& connection) { return held_[&connection]; }

    InputBinding& input_;
    const StreamController& stream_;
    std::unordered_map<const ControlConnection*, HeldInput> held_;
};

}  // namespace qv
