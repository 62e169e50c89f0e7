#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>

#include "protocol/bytes.h"
#include "protocol/control_message.h"

namespace qv {

class ControlConnection;
class HostCore;
class StreamController;

// The focused text field for the viewers' own editors: while anyone views,
// the field's state is read every 150 ms and sent to every viewer when it
// changed; a newly started viewer gets the last one sent. Devices' edits
// (replace a range, move the selection) go to the library after their
// ranges are checked.
class TextBridge : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{150};
    TextBridge(HostCore& core, StreamController& stream);

    void handleEdit(ControlConnection& connection, const ControlMessage& message);
    // A viewer got its start reply: it learns the last state, and the
    // watcher runs.
    void viewerStarted(ControlConnection& viewer);
    // The last viewer left: the watcher stops and the last state is forgotten.
    void viewersGone();

    bool watching() const { return timer_.isActive(); }
    // One reading of the watcher, for tests that do not wait for the timer.
    void poll();

private:
    HostCore& core_;
    StreamController& stream_;
    QTimer timer_;
    // The JSON text of the previous reading; none before the first.
    std::optional<std::string> previous_;
    Bytes last_;
};

}  // namespace qv
