#include "app/media/stream_controller.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

#include "app/host/control_connection.h"
#include "app/media/display_list.h"
#include "protocol/byte_order.h"
#include "protocol/message_type.h"

namespace qv {

Q_LOGGING_CATEGORY(lcStream, "qv.stream")

namespace {

QString orDash(const std::optional<std::int64_t>& value) {
    return value ? QString::number(*value) : QStringLiteral("-");
}

}  // namespace

StreamController::StreamController(HostCore& core, MediaPath& media, DiagnosticLog& log,
                                   Hooks hooks)
    : core_(core), media_(media), log_(log), hooks_(std::move(hooks)) {
    diagnostics_.setInterval(kDiagnosticsInterval);
    connect(&diagnostics_, &QTimer::timeout, this, &StreamController::writeDiagnostics);
}

StreamController::~StreamController() {
    *alive_ = false;
    core_.dropHandlers();
}

bool StreamController::isViewer(const ControlConnection& connection) const {
    return std::any_of(viewers_.begin(), viewers_.end(),
                       [&](const auto& viewer) { return viewer.get() == &connection; });
}

std::shared_ptr<ControlConnection> StreamController::shared(ControlConnection& connection) const {
    return connection.shared_from_this();
}

std::shared_ptr<ControlConnection> StreamController::oldestViewer() const {
    return viewers_.empty() ? nullptr : viewers_.front();
}

std::int64_t StreamController::effectiveBitrate() const {
    if (viewerBitrates_.empty())
        return ceiling_;
    std::int64_t lowest = viewerBitrates_.begin()->second;
    for (const auto& [viewer, bitrate] : viewerBitrates_)
        lowest = std::min(lowest, bitrate);
    return lowest;
}

void StreamController::applyEffectiveBitrate() {
    core_.setBitrate(effectiveBitrate());
}

bool StreamController::allHevc() const {
    return std::all_of(viewers_.begin(), viewers_.end(),
                       [&](const auto& viewer) { return hevcCapable_.count(viewer.get()) != 0; });
}

// ---- Device messages ----------------------------------------------------------------

void StreamController::registerHandlers(RequestDispatcher& dispatcher) {
    using Message = const ControlMessage&;
    dispatcher.setHandler(msg::kStreamStart,
                          [this](ControlConnection& c, Message m) { handleStart(c, m); });
    dispatcher.setHandler(msg::kStreamStop,
                          [this](ControlConnection& c, Message) { handleStop(c); });
    dispatcher.setHandler(msg::kKeyframeRequest,
                          [this](ControlConnection& c, Message) { handleKeyframeRequest(c); });
    dispatcher.setHandler(msg::kBitrateRequest,
                          [this](ControlConnection& c, Message m) { handleBitrateRequest(c, m); });
    dispatcher.setHandler(msg::kUdpReady,
                          [this](ControlConnection& c, Message) { handleUdpReady(c); });
}

void StreamController::handleStart(ControlConnection& connection, const ControlMessage& message) {
    StartRequest request = StartRequest::parse(message.payload.span());
    std::erase_if(viewerDisplays_, [&](const auto& entry) { return entry.first == &connection; });
    if (request.display) {
        requestedDisplay_ = request.display;
        viewerDisplays_.emplace_back(&connection, *request.display);
    } else if (viewers_.empty()) {
        requestedDisplay_.reset();
    }
    requestedWindow_ = request.window;
    requestedFit_ = request.fit;
    splitWindow_ = request.split;
    splitRatio_ = request.splitRatio;

    if (!isViewer(connection))
        viewers_.push_back(shared(connection));
    startParams_[&connection] = std::move(request.params);
    media_.offer(connection);
    if (request.hevc)
        hevcCapable_.insert(&connection);
    else
        hevcCapable_.erase(&connection);
    start(shared(connection));
}

void StreamController::handleStop(ControlConnection& connection) {
    connection.dropQueued({msg::kVideoPacket});
    leave(connection);
}

void StreamController::handleKeyframeRequest(ControlConnection& connection) {
    if (isViewer(connection))
        core_.keyframe();
}

void StreamController::handleBitrateRequest(ControlConnection& connection,
                                            const ControlMessage& message) {
    if (message.payload.size() < 8 || !isViewer(connection) || ceiling_ < kMinimumBitrate)
        return;
    const std::int64_t asked = readLittleEndian64(message.payload.data());
    viewerBitrates_[&connection] = std::clamp(asked, kMinimumBitrate, ceiling_);
    applyEffectiveBitrate();
}

void StreamController::handleUdpReady(ControlConnection& connection) {
    media_.confirm(connection);
}

// ---- Start ------------------------------------------------------------------------------

QCoro::Task<> StreamController::start(std::shared_ptr<ControlConnection> connection) {
    const std::shared_ptr<bool> alive = alive_;
    if (!isViewer(*connection))
        co_return;
    if (!diagnostics_.isActive())
        diagnostics_.start();

    const auto params = startParams_.find(connection.get());
    const StreamLimits own =
        StreamLimits::from(params != startParams_.end() ? params->second : Json::object());
    ceiling_ = std::max(own.bitrate, own.maxBitrate);
    viewerBitrates_[connection.get()] = own.bitrate;

    const bool hevc = allHevc();
    if (needsNewCapture(hevc)) {
        // Size and rate follow the oldest viewer.
        const auto oldest = startParams_.find(oldestViewer().get());
        const StreamLimits limits =
            oldest != startParams_.end() ? StreamLimits::from(oldest->second) : own;
        const std::optional<std::int64_t> window = requestedWindow_;
        const std::optional<FitSize> fit = window ? requestedFit_ : std::nullopt;
        const std::optional<CaptureOutputs> outputs =
            co_await capture(effectiveBitrate(), hevc, limits, requestedDisplay_, window, fit);
        if (!*alive)
            co_return;
        if (outputs) {
            picture_ = RunningPicture{outputs->width, outputs->height};
            runningCodec_ = outputs->codec;
            running_ =
                Running{window ? std::nullopt : std::optional(outputs->display), window, fit};
            const QString fitText = fit ? QStringLiteral("%1x%2")
                                              .arg(std::lround(fit->width))
                                              .arg(std::lround(fit->height))
                                        : QStringLiteral("-");
            log_.write(QStringLiteral("start: %1 %2x%3, window %4, fit %5, encoder %6")
                           .arg(outputs->codec)
                           .arg(outputs->width)
                           .arg(outputs->height)
                           .arg(orDash(window), fitText, core_.encoderName()));
        } else {
            picture_.reset();
            running_ = {};
            runningCodec_ = QStringLiteral("h264");
            log_.write(QStringLiteral("start: capture failed (window %1)").arg(orDash(window)));
        }
        if (hooks_.windowListChanged)
            hooks_.windowListChanged();
        const std::string reply = writeJson(startReply());
        sendToViewers(msg::kStreamStarted, asBytes(reply));
        sendDisplayList();
    } else {
        log_.write(QStringLiteral("start: joined the running picture %1x%2")
                       .arg(picture_->width)
                       .arg(picture_->height));
        connection->send(msg::kStreamStarted, asBytes(writeJson(startReply())));
        sendDisplayList(*connection, displayList());
        applyEffectiveBitrate();
        core_.keyframe();
    }
    if (isViewer(*connection))
        replayTo(*connection);
    notifyViewersChanged();
}

bool StreamController::needsNewCapture(bool allHevc) const {
    return !picture_ || (runningCodec_ == QLatin1String("hevc") && !allHevc) ||
           (requestedDisplay_ && requestedDisplay_ != running_.display) ||
           requestedWindow_ != running_.window || requestedFit_ != running_.fit ||
           splitWindow_.has_value();
}

QCoro::Task<std::optional<CaptureOutputs>> StreamController::capture(
    std::int64_t bitrate, bool hevc, StreamLimits limits, std::optional<int> display,
    std::optional<std::int64_t> window, std::optional<FitSize> fit) {
    const CaptureRequest request{limits.maxWidth, limits.maxHeight, limits.fps, bitrate, hevc};
    try {
        if (!window) {
            restoreWindows(0);
            std::optional<CaptureOutputs> outputs =
                co_await core_.start(request, display.value_or(-1), handlers(false));
            co_return outputs;
        }
        restoreWindows(fit ? *window : 0);
        if (fit)
            core_.fitWindow(*window, int(std::lround(fit->width)), int(std::lround(fit->height)));
        std::optional<CaptureOutputs> outputs =
            co_await core_.startWindow(*window, request, handlers(true));
        co_return outputs;
    } catch (const HostCoreError& e) {
        // A library without window capture, for instance: the capture fails.
        qCWarning(lcStream) << "capture not started:" << e.what();
    }
    co_return std::nullopt;
}

void StreamController::restoreWindows(std::int64_t window) {
    // A library without window support has no fitted window to put back.
    if (core_.hasExport("qvhc_windows_restore"))
        core_.restoreWindow(window);
}

DeliveryHandlers StreamController::handlers(bool window) {
    DeliveryHandlers receivers;
    receivers.frame = [this](SharedBytes frame) { media_.deliverFrame(frame, viewers_); };
    receivers.cursorShape = [this](SharedBytes shape) {
        lastCursorShape_ = shape;
        sendToViewers(msg::kCursorImage, shape.span());
    };
    receivers.cursorPosition = [this](int x, int y) {
        lastCursorPosition_ =
            Bytes{std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(y), std::uint8_t(y >> 8)};
        sendToViewers(msg::kCursorPosition, *lastCursorPosition_);
    };
    if (window)
        receivers.windowClosed = [this] { windowClosed(); };
    return receivers;
}

Json StreamController::startReply() const {
    if (!picture_)
        return Json{{"error", "capture failed"}};
    Json reply{{"codec", runningCodec_.toStdString()},
               {"width", picture_->width},
               {"height", picture_->height}};
    if (running_.window)
        reply["window"] = *running_.window;
    return reply;
}

std::optional<Json> StreamController::displayList() {
    const std::optional<int> active =
        picture_ && !running_.window ? running_.display : std::nullopt;
    return buildDisplayList(core_.displays(), active);
}

void StreamController::sendDisplayList() {
    const std::optional<Json> list = displayList();
    for (const auto& viewer : Viewers(viewers_))
        sendDisplayList(*viewer, list);
}

void StreamController::sendDisplayList(ControlConnection& viewer, const std::optional<Json>& list) {
    if (list && isViewer(viewer))
        viewer.send(msg::kDisplayList, asBytes(writeJson(*list)));
}

void StreamController::replayTo(ControlConnection& viewer) {
    if (lastCursorShape_)
        viewer.send(msg::kCursorImage, lastCursorShape_->span());
    if (lastCursorPosition_)
        viewer.send(msg::kCursorPosition, *lastCursorPosition_);
    if (!lastTextState_.empty())
        viewer.send(msg::kTextState, lastTextState_);
}

void StreamController::sendToViewers(std::uint8_t type, ByteSpan payload) {
    for (const auto& viewer : Viewers(viewers_))
        viewer->send(type, payload);
}

// ---- Leaving ----------------------------------------------------------------------------

void StreamController::leave(ControlConnection& connection) {
    media_.forget(connection);
    hevcCapable_.erase(&connection);
    startParams_.erase(&connection);

    const bool wasViewer = isViewer(connection);
    auto removeViewer = [&] {
        std::erase_if(viewers_, [&](const auto& viewer) { return viewer.get() == &connection; });
    };
    const auto hadDisplay = std::erase_if(
        viewerDisplays_, [&](const auto& entry) { return entry.first == &connection; });
    if (hadDisplay && viewers_.size() > 1) {
        // The display wanted most recently by those who stay.
        requestedDisplay_ =
            viewerDisplays_.empty() ? std::nullopt : std::optional(viewerDisplays_.back().second);
        if (requestedDisplay_ != running_.display) {
            removeViewer();
            picture_.reset();
            if (auto oldest = oldestViewer())
                start(oldest);
        }
    }
    if (viewerBitrates_.erase(&connection) && !viewerBitrates_.empty())
        applyEffectiveBitrate();
    removeViewer();
    if (wasViewer && viewers_.empty()) {
        picture_.reset();
        requestedWindow_.reset();
        requestedFit_.reset();
        splitWindow_.reset();
        running_ = {};
        stopCapture();
        lastTextState_.clear();
    }
    notifyViewersChanged();
}

void StreamController::stopCapture() {
    restoreWindows(0);
    core_.stop();
}

void StreamController::windowClosed() {
    if (!running_.window)
        return;
    splitWindow_.reset();
    requestedWindow_.reset();
    requestedFit_.reset();
    running_.window.reset();
    running_.fit.reset();
    for (auto& [viewer, params] : startParams_)
        params.erase("window");
    picture_.reset();
    if (auto oldest = oldestViewer())
        start(oldest);
}

// ---- Diagnostics ------------------------------------------------------------------------

void StreamController::writeDiagnostics() {
    if (viewers_.empty())
        diagnostics_.stop();
    log_.write(media_.diagnostics(viewers_.size(), lockedNoPicture_));
}

void StreamController::notifyViewersChanged() {
    if (hooks_.viewersChanged)
        hooks_.viewersChanged();
}

}  // namespace qv
