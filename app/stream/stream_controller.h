#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/native/host_core.h"
#include "app/stream/media_path.h"
#include "app/stream/start_request.h"
#include "app/stream/viewer_registry.h"
#include "app/util/diagnostic_log.h"
#include "protocol/control_message.h"

namespace qv {

class ControlConnection;

// The encoded size of the running capture; input coordinates are in it.
struct RunningPicture {
    int width = 0;
    int height = 0;
};

// The host's one picture stream and the devices that watch it. Decides when a
// viewer can join the running capture and when the capture must start again
// with other parameters (another display or window, or H.264 because a new
// viewer cannot decode HEVC), answers viewers, relays the cursor and stops
// the capture when the last viewer leaves.
class StreamController : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kDefaultCeiling = 20'000'000;
    static constexpr std::int64_t kMinimumBitrate = 1'000'000;
    static constexpr std::chrono::seconds kDiagnosticsInterval{5};
    static constexpr std::chrono::seconds kLockPollInterval{1};

    // What the rest of the host offers the controller; each may be empty.
    struct Hooks {
        std::function<void()> viewersChanged;  // for the user interface
        std::function<void()> windowListChanged;
        // Whether the PC is locked and unlockable; without it there is no
        // lock monitor, and the picture never stops for the lock screen.
        std::function<bool()> lockedAndUnlockable;
    };

    StreamController(HostCore& core, ViewerRegistry& viewers, MediaPath& media, DiagnosticLog& log,
                     Hooks hooks = {});
    ~StreamController() override;

    // What follows a viewer's start (after the replay of the cursor) and the
    // last viewer's leaving; the text watcher hangs on these.
    struct ViewerHooks {
        std::function<void(ControlConnection&)> started;
        std::function<void()> allLeft;
    };
    void setViewerHooks(ViewerHooks hooks) { viewerHooks_ = std::move(hooks); }

    // Device messages.
    void handleStart(ControlConnection& connection, const ControlMessage& message);
    void handleStop(ControlConnection& connection);
    void handleKeyframeRequest(ControlConnection& connection);
    void handleBitrateRequest(ControlConnection& connection, const ControlMessage& message);
    void handleUdpReady(ControlConnection& connection);
    // A viewer stops watching, or its connection closed.
    void leave(ControlConnection& connection);

    bool isViewer(const ControlConnection& connection) const;
    const ViewerRegistry& viewers() const { return viewers_; }
    const std::optional<RunningPicture>& runningPicture() const { return picture_; }
    const QString& runningCodec() const { return runningCodec_; }
    // The window being captured, if the picture is one window.
    std::optional<std::int64_t> runningWindow() const { return running_.window; }
    std::int64_t effectiveBitrate() const;
    // The PC is locked and unlockable, so viewers get no picture; input,
    // text, menu and launch messages are dropped meanwhile.
    bool lockedNoPicture() const { return lockedNoPicture_; }
    // Shortens the lock monitor's interval, for tests.
    void setLockPollInterval(std::chrono::milliseconds interval) {
        lockPoll_.setInterval(interval);
    }

private:
    struct Running {
        std::optional<int> display;
        std::optional<std::int64_t> window;
        std::optional<FitSize> fit;
    };

    QCoro::Task<> start(std::shared_ptr<ControlConnection> connection);
    // The display most recently asked for by a viewer that still watches.
    std::optional<int> latestDisplayRequest() const;
    // The viewer whose start request came last; none without viewers.
    const Viewer* latestStartRequest() const;
    // Captures the display, or the window fitted to `fit` when one is given.
    QCoro::Task<std::optional<CaptureOutputs>> capture(std::int64_t bitrate, bool hevc,
                                                       StreamLimits limits,
                                                       std::optional<int> display,
                                                       std::optional<std::int64_t> window,
                                                       std::optional<FitSize> fit);
    void stopCapture();
    void startLockMonitor();
    void stopLockMonitor();
    void pollLock();
    void restoreWindows(std::int64_t window);
    DeliveryHandlers handlers(bool window);
    bool needsNewCapture(bool allHevc) const;
    // Whether the library has every export a window capture needs.
    bool windowCaptureAvailable(bool fitted);
    bool allHevc() const;
    Json startReply() const;
    void sendDisplayList();
    void sendDisplayList(ControlConnection& viewer, const std::optional<Json>& list);
    std::optional<Json> displayList();
    void applyEffectiveBitrate();
    void replayTo(ControlConnection& viewer);
    void windowClosed();
    void sendToViewers(std::uint8_t type, ByteSpan payload);
    void writeDiagnostics();
    void notifyViewersChanged();
    std::shared_ptr<ControlConnection> oldestViewer() const;

    HostCore& core_;
    ViewerRegistry& viewers_;
    MediaPath& media_;
    DiagnosticLog& log_;
    Hooks hooks_;
    ViewerHooks viewerHooks_;

    std::int64_t ceiling_ = kDefaultCeiling;
    std::optional<int> requestedDisplay_;
    std::uint64_t displayRequests_ = 0;  // orders the viewers' display requests
    std::uint64_t startRequests_ = 0;    // orders the viewers' start requests
    std::optional<std::int64_t> requestedWindow_;
    std::optional<FitSize> requestedFit_;
    std::optional<std::int64_t> splitWindow_;

    std::optional<RunningPicture> picture_;
    QString runningCodec_ = QStringLiteral("h264");
    Running running_;
    std::optional<SharedBytes> lastCursorShape_;
    std::optional<Bytes> lastCursorPosition_;
    QTimer diagnostics_;
    QTimer lockPoll_;
    std::optional<bool> lastLockResult_;
    bool lockedNoPicture_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
