#include "app/stream/stream_controller.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

#include "app/connection/control_connection.h"
#include "app/stream/display_list.h"
#include "protocol/byte_order.h"
#include "protocol/message_type.h"

namespace qv {

Q_LOGGING_CATEGORY(lcStream, "qv.stream")

namespace {

QString orDash(const std::optional<std::int64_t>& value) {
    return value ? QString::number(*value) : QStringLiteral("-");
}

}  // namespace

StreamController::StreamController(HostCore& core, ViewerRegistry& viewers, MediaPath& media,
                                   DiagnosticLog& log, Hooks hooks)
    : core_(core), viewers_(viewers), media_(media), log_(log), hooks_(std::move(hooks)) {
    diagnostics_.setInterval(kDiagnosticsInterval);
    connect(&diagnostics_, &QTimer::timeout, this, &StreamController::writeDiagnostics);
    lockPoll_.setInterval(kLockPollInterval);
    connect(&lockPoll_, &QTimer::timeout, this, &StreamController::pollLock);
}

StreamController::~StreamController() {
    *alive_ = false;
    core_.capture().dropHandlers();
}

bool StreamController::isViewer(const ControlConnection& connection) const {
    return viewers_.contains(connection);
}

std::shared_ptr<ControlConnection> StreamController::oldestViewer() const {
    const Viewer* oldest = viewers_.oldest();
    return oldest ? oldest->connection : nullptr;
}

std::int64_t StreamController::effectiveBitrate() const {
    std::optional<std::int64_t> lowest;
    for (const auto& viewer : viewers_.all()) {
        if (viewer->bitrate)
            lowest = std::min(lowest.value_or(*viewer->bitrate), *viewer->bitrate);
    }
    return lowest.value_or(ceiling_);
}

void StreamController::applyEffectiveBitrate() {
    core_.capture().setBitrate(effectiveBitrate());
}

bool StreamController::allHevc() const {
    const auto& all = viewers_.all();
    return std::all_of(all.begin(), all.end(), [](const auto& viewer) { return viewer->hevc; });
}

std::optional<int> StreamController::latestDisplayRequest() const {
    const Viewer* latest = nullptr;
    for (const auto& viewer : viewers_.all()) {
        if (viewer->display && (!latest || viewer->displayAskedAt > latest->displayAskedAt))
            latest = viewer.get();
    }
    return latest ? latest->display : std::nullopt;
}

const Viewer* StreamController::latestStartRequest() const {
    const Viewer* latest = nullptr;
    for (const auto& viewer : viewers_.all()) {
        if (!latest || viewer->startAskedAt > latest->startAskedAt)
            latest = viewer.get();
    }
    return latest;
}

// ---- Device messages ----------------------------------------------------------------

void StreamController::handleStart(ControlConnection& connection, const ControlMessage& message) {
    StartRequest request = StartRequest::parse(message.payload.span());
    if (request.window && !windowCaptureAvailable(request.fit.has_value())) {
        // Nothing running is stopped for a capture the library cannot make:
        // the device gets the display picture, and its reply has no window.
        log_.write(QStringLiteral("start: no window capture in the library, window %1 ignored")
                       .arg(*request.window));
        request.window.reset();
        request.fit.reset();
        request.split.reset();
    }
    const bool firstViewer = viewers_.empty();
    Viewer& viewer = viewers_.join(connection);
    // A request without a display keeps the one this viewer asked for before.
    if (request.display) {
        requestedDisplay_ = request.display;
        viewer.display = request.display;
        viewer.displayAskedAt = ++displayRequests_;
    } else if (firstViewer) {
        requestedDisplay_.reset();
    }
    requestedWindow_ = request.window;
    requestedFit_ = request.fit;
    splitWindow_ = request.split;
    viewer.window = request.window;
    viewer.fit = request.fit;
    viewer.split = request.split;
    viewer.startAskedAt = ++startRequests_;

    viewer.startParams = std::move(request.params);
    viewer.hevc = request.hevc;
    media_.offer(viewer);
    start(connection.shared_from_this());
}

void StreamController::handleStop(ControlConnection& connection) {
    connection.dropQueued({msg::kVideoPacket});
    leave(connection);
}

void StreamController::handleKeyframeRequest(ControlConnection& connection) {
    if (isViewer(connection))
        core_.capture().keyframe();
}

void StreamController::handleBitrateRequest(ControlConnection& connection,
                                            const ControlMessage& message) {
    Viewer* viewer = viewers_.find(connection);
    if (message.payload.size() < 8 || !viewer || ceiling_ < kMinimumBitrate)
        return;
    const std::int64_t asked = readLittleEndian64(message.payload.data());
    viewer->bitrate = std::clamp(asked, kMinimumBitrate, ceiling_);
    applyEffectiveBitrate();
}

void StreamController::handleUdpReady(ControlConnection& connection) {
    if (Viewer* viewer = viewers_.find(connection))
        media_.confirm(*viewer);
}

// ---- Start ------------------------------------------------------------------------------

QCoro::Task<> StreamController::start(std::shared_ptr<ControlConnection> connection) {
    const std::shared_ptr<bool> alive = alive_;
    Viewer* viewer = viewers_.find(*connection);
    if (!viewer)
        co_return;
    startLockMonitor();
    if (!diagnostics_.isActive())
        diagnostics_.start();
    if (hooks_.lockedAndUnlockable && hooks_.lockedAndUnlockable()) {
        log_.write(QStringLiteral("start: locked, no picture"));
        lockedNoPicture_ = true;
        core_.machine().wake();
        const std::uint8_t locked = 1;
        connection->send(msg::kLockState, ByteSpan(&locked, 1));
        notifyViewersChanged();
        co_return;
    }

    const StreamLimits own = StreamLimits::from(viewer->startParams);
    ceiling_ = std::max(own.bitrate, own.maxBitrate);
    viewer->bitrate = own.bitrate;

    const bool hevc = allHevc();
    if (needsNewCapture(hevc)) {
        // Size and rate follow the oldest viewer.
        const StreamLimits limits = StreamLimits::from(viewers_.oldest()->startParams);
        const std::optional<std::int64_t> window = requestedWindow_;
        const std::optional<FitSize> fit = window ? requestedFit_ : std::nullopt;
        const std::optional<CaptureOutputs> outputs =
            co_await capture(effectiveBitrate(), hevc, limits, requestedDisplay_, window, fit);
        if (!*alive)
            co_return;
        if (viewers_.empty()) {
            // Everyone left while it started: the stop their leaving asked for
            // takes its turn after this start, so nothing is stopped here;
            // nothing is kept for the next viewer to join either.
            if (outputs)
                log_.write(QStringLiteral("start: no viewers left, the capture stops"));
            picture_.reset();
            running_ = {};
            co_return;
        }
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
                           .arg(orDash(window), fitText, outputs->encoder));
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
        core_.capture().keyframe();
    }
    if (isViewer(*connection))
        replayTo(*connection);
    notifyViewersChanged();
}

bool StreamController::windowCaptureAvailable(bool fitted) {
    return core_.hasExport("qvhc_start_window") && (!fitted || core_.hasExport("qvhc_window_fit"));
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
                co_await core_.capture().start(request, display.value_or(-1), handlers(false));
            co_return outputs;
        }
        restoreWindows(fit ? *window : 0);
        if (fit)
            core_.desktop().fitWindow(*window, int(std::lround(fit->width)),
                                      int(std::lround(fit->height)));
        std::optional<CaptureOutputs> outputs =
            co_await core_.capture().startWindow(*window, request, handlers(true));
        co_return outputs;
    } catch (const HostCoreError& e) {
        // An export the library lacks after all: this capture fails.
        qCWarning(lcStream) << "capture not started:" << e.what();
    }
    co_return std::nullopt;
}

void StreamController::restoreWindows(std::int64_t window) {
    // A library without window support has no fitted window to put back.
    if (core_.hasExport("qvhc_windows_restore"))
        core_.desktop().restoreWindow(window);
}

DeliveryHandlers StreamController::handlers(bool window) {
    DeliveryHandlers receivers;
    receivers.frame = [this](SharedBytes frame) { media_.deliverFrame(frame); };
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
    return buildDisplayList(core_.capture().displays(), active);
}

void StreamController::sendDisplayList() {
    const std::optional<Json> list = displayList();
    for (const auto& viewer : viewers_.snapshot())
        sendDisplayList(*viewer->connection, list);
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
    if (viewerHooks_.started)
        viewerHooks_.started(viewer);
}

void StreamController::sendToViewers(std::uint8_t type, ByteSpan payload) {
    for (const auto& viewer : viewers_.snapshot())
        viewer->connection->send(type, payload);
}

// ---- Leaving ----------------------------------------------------------------------------

void StreamController::leave(ControlConnection& connection) {
    Viewer* viewer = viewers_.find(connection);
    if (!viewer) {
        notifyViewersChanged();
        return;
    }
    const bool hadDisplay = viewer->display.has_value();
    const bool hadBitrate = viewer->bitrate.has_value();
    // The picture follows the latest start request: when that came from the
    // viewer that leaves, it goes back to what those who stay asked for.
    const bool choseThePicture = viewer == latestStartRequest();
    // Its record goes, with its UDP path and keyframe wait.
    viewers_.remove(connection);
    bool restart = false;
    if (hadDisplay && !viewers_.empty()) {
        // The display wanted most recently by those who stay; the request
        // changes only when it differs from what runs.
        const std::optional<int> wanted = latestDisplayRequest();
        if (wanted != running_.display) {
            requestedDisplay_ = wanted;
            restart = true;
        }
    }
    if (choseThePicture && !viewers_.empty()) {
        const Viewer& latest = *latestStartRequest();
        requestedWindow_ = latest.window;
        requestedFit_ = latest.fit;
        splitWindow_ = latest.split;
        if (requestedWindow_ != running_.window ||
            (requestedWindow_ && requestedFit_ != running_.fit))
            restart = true;
    }
    if (restart) {
        picture_.reset();
        if (auto oldest = oldestViewer())
            start(oldest);
    }
    if (hadBitrate && !viewers_.empty())
        applyEffectiveBitrate();
    if (viewers_.empty()) {
        picture_.reset();
        requestedWindow_.reset();
        requestedFit_.reset();
        splitWindow_.reset();
        running_ = {};
        stopCapture();
        stopLockMonitor();
        if (viewerHooks_.allLeft)
            viewerHooks_.allLeft();
    }
    notifyViewersChanged();
}

void StreamController::stopCapture() {
    restoreWindows(0);
    core_.capture().stop();
}

void StreamController::windowClosed() {
    if (!running_.window)
        return;
    splitWindow_.reset();
    requestedWindow_.reset();
    requestedFit_.reset();
    running_.window.reset();
    running_.fit.reset();
    for (const auto& viewer : viewers_.all()) {
        viewer->startParams.erase("window");
        viewer->window.reset();
        viewer->fit.reset();
        viewer->split.reset();
    }
    picture_.reset();
    if (auto oldest = oldestViewer())
        start(oldest);
}

// ---- Lock monitor ----------------------------------------------------------------------

void StreamController::startLockMonitor() {
    if (!hooks_.lockedAndUnlockable || lockPoll_.isActive())
        return;
    // Nobody watches a PC that sleeps.
    core_.machine().keepAwake(true);
    lastLockResult_.reset();
    lockPoll_.start();
}

void StreamController::stopLockMonitor() {
    if (!lockPoll_.isActive())
        return;
    lockPoll_.stop();
    lastLockResult_.reset();
    lockedNoPicture_ = false;
    core_.machine().keepAwake(false);
}

void StreamController::pollLock() {
    const bool locked = hooks_.lockedAndUnlockable();
    if (lastLockResult_ == locked)
        return;
    lastLockResult_ = locked;
    lockedNoPicture_ = locked;
    const std::uint8_t notice = locked ? 1 : 0;
    sendToViewers(msg::kLockState, ByteSpan(&notice, 1));
    if (locked) {
        picture_.reset();
        stopCapture();
    } else if (auto oldest = oldestViewer()) {
        start(oldest);
    }
}

// ---- Diagnostics ------------------------------------------------------------------------

void StreamController::writeDiagnostics() {
    if (viewers_.empty())
        diagnostics_.stop();
    log_.write(media_.diagnostics(lockedNoPicture_));
}

void StreamController::notifyViewersChanged() {
    if (hooks_.viewersChanged)
        hooks_.viewersChanged();
}

}  // namespace qv
