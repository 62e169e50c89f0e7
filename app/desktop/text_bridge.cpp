#include "app/desktop/text_bridge.h"

#include "app/connection/control_connection.h"
#include "app/desktop/desktop_messages.h"
#include "app/native/host_core.h"
#include "app/stream/stream_controller.h"
#include "protocol/json_util.h"
#include "protocol/message_type.h"

namespace qv {

TextBridge::TextBridge(HostCore& core, StreamController& stream) : core_(core), stream_(stream) {
    timer_.setInterval(kPollInterval);
    connect(&timer_, &QTimer::timeout, this, &TextBridge::poll);
}

void TextBridge::viewerStarted(ControlConnection& viewer) {
    // A joining viewer hears the last reading, also when it was "no field"
    // (empty): the next reading goes out only when something changes.
    if (previous_)
        viewer.send(msg::kTextState, last_);
    if (!timer_.isActive())
        timer_.start();
}

void TextBridge::viewersGone() {
    timer_.stop();
    previous_.reset();
    last_.clear();
}

void TextBridge::poll() {
    const std::optional<Json> state = core_.desktop().textState();
    const std::string text = state ? writeJson(*state) : std::string("null");
    if (previous_ == text)
        return;
    previous_ = text;
    last_ = state ? Bytes(text.begin(), text.end()) : Bytes();
    for (const auto& viewer : stream_.viewers().snapshot())
        viewer->connection->send(msg::kTextState, last_);
}

void TextBridge::handleEdit(ControlConnection& connection, const ControlMessage& message) {
    if (!stream_.isViewer(connection))
        return;
    const std::optional<TextEditRequest> edit = decodeTextEdit(message.payload.span());
    if (!edit)
        return;
    core_.desktop().textEdit(edit->start, edit->end, edit->text, edit->selStart, edit->selEnd);
}

}  // namespace qv
