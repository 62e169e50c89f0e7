#include "app/desktop/text_bridge.h"

#include <QString>
#include <string>

#include "app/connection/control_connection.h"
#include "app/native/host_core.h"
#include "app/stream/stream_controller.h"
#include "protocol/json_util.h"
#include "protocol/message_type.h"

namespace qv {

namespace {

// A range of the edit request: both members integers with
// 0 <= first <= second <= the limit, or the pair is dropped (-1, -1).
std::pair<int, int> sanitisedPair(const Json& request, const char* first, const char* second) {
    const auto a = request.find(first);
    const auto b = request.find(second);
    if (a == request.end() || b == request.end() || !a->is_number_integer() ||
        !b->is_number_integer())
        return {-1, -1};
    // Compared as signed 64-bit: an unsigned value beyond that range is
    // above the limit whatever it wraps to, so it is checked first.
    if ((a->is_number_unsigned() &&
         a->get<std::uint64_t>() > std::uint64_t(TextBridge::kMaxOffset)) ||
        (b->is_number_unsigned() &&
         b->get<std::uint64_t>() > std::uint64_t(TextBridge::kMaxOffset)))
        return {-1, -1};
    const auto from = a->get<std::int64_t>();
    const auto to = b->get<std::int64_t>();
    if (from < 0 || from > to || to > TextBridge::kMaxOffset)
        return {-1, -1};
    return {int(from), int(to)};
}

}  // namespace

TextBridge::TextBridge(HostCore& core, StreamController& stream) : core_(core), stream_(stream) {
    timer_.setInterval(kPollInterval);
    connect(&timer_, &QTimer::timeout, this, &TextBridge::poll);
}

void TextBridge::viewerStarted(ControlConnection& viewer) {
    if (!last_.empty())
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
    const std::optional<Json> request = parseJsonObject(message.payload.span());
    if (!request)
        return;
    auto [start, end] = sanitisedPair(*request, "start", "end");
    const auto [selStart, selEnd] = sanitisedPair(*request, "selStart", "selEnd");
    std::u16string replacement;
    const auto text = request->find("text");
    if (text != request->end() && text->is_string()) {
        replacement = QString::fromStdString(text->get<std::string>()).toStdU16String();
    } else {
        start = end = -1;
    }
    core_.desktop().textEdit(start, end, replacement, selStart, selEnd);
}

}  // namespace qv
