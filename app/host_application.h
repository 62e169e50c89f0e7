#pragma once

#include <memory>

#include "app/audio/audio_pipeline.h"
#include "app/connection/clock_probe.h"
#include "app/connection/host_server.h"
#include "app/connection/request_dispatcher.h"
#include "app/desktop/apps_and_windows.h"
#include "app/desktop/text_bridge.h"
#include "app/desktop/window_menus.h"
#include "app/discovery/advertiser.h"
#include "app/input/input_controller.h"
#include "app/machine/lock_state.h"
#include "app/machine/stats_feed.h"
#include "app/machine/unlock_requests.h"
#include "app/native/codec_library.h"
#include "app/native/host_core.h"
#include "app/settings/host_identity.h"
#include "app/settings/preferences.h"
#include "app/status/host_commands.h"
#include "app/status/host_status.h"
#include "app/stream/media_path.h"
#include "app/stream/screen_sharing.h"
#include "app/stream/stream_controller.h"
#include "app/stream/viewer_registry.h"
#include "app/trust/device_store.h"
#include "app/trust/pairing_status.h"
#include "app/trust/secret_store.h"
#include "app/util/clock.h"
#include "app/util/diagnostic_log.h"

namespace qv {

class EventChannel;
class MethodChannel;

// What the program hosting the application offers it; each may be missing
// (tests, or a host without sound), and what needs it then does nothing.
struct RunnerChannels {
    MethodChannel* audioCapture = nullptr;
    EventChannel* audioFrames = nullptr;
};

// The application's objects, created in start-up order and wired together:
// preferences and secrets, the paired devices, the host server with its
// handshakes, advertising, the picture stream, sound, and the dispatch table.
class HostApplication {
public:
    explicit HostApplication(RunnerChannels runner = {});

    // Starts listening, then opens the media path's UDP port.
    QCoro::Task<> start();
    // Before the program ends: stops listening and tells every connected
    // device that the host is going away, which also ends the picture.
    QCoro::Task<> shutdown();

    HostServer& server() { return *server_; }
    PairingStatus& pairing() { return *pairing_; }
    ScreenSharing& sharing() { return *sharing_; }
    Advertiser& advertiser() { return *advertiser_; }
    HostStatus& status() { return *status_; }
    HostCommands& commands() { return *commands_; }
    // Nothing without the host core library.
    StreamController* stream() { return stream_.get(); }
    DeviceStore& devices() { return *devices_; }
    const ViewerRegistry& viewers() const { return viewers_; }
    Preferences& preferences() { return *preferences_; }
    HostIdentity identity() { return HostIdentity::current(*preferences_); }
    // The lock-screen service's status, as the runner reports it; without a
    // source (the terminal front end) the PC is never unlockable from a device.
    void setLockScreenServiceStatus(std::function<std::optional<QString>()> source) {
        serviceStatus_ = std::move(source);
    }

private:
    void wireHandshakes();
    void wireStream();
    void wireLockScreen();

    SteadyClock clock_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<SecretStore> secrets_;
    std::unique_ptr<DeviceStore> devices_;
    std::unique_ptr<HostServer> server_;
    std::unique_ptr<PairingStatus> pairing_;
    std::unique_ptr<Advertiser> advertiser_;
    std::unique_ptr<ScreenSharing> sharing_;
    std::unique_ptr<HostStatus> status_;
    std::unique_ptr<HostCommands> commands_;
    std::unique_ptr<HostCore> hostCore_;
    // Whether windows' menus and text fields can be read here at all.
    bool accessibilityBus_ = true;
    std::unique_ptr<DiagnosticLog> streamLog_;
    ViewerRegistry viewers_;
    std::function<std::optional<QString>()> serviceStatus_;
    std::unique_ptr<DiagnosticLog> lockLog_;
    std::unique_ptr<LockState> lockState_;
    std::unique_ptr<MediaPath> media_;
    std::unique_ptr<StreamController> stream_;
    std::unique_ptr<InputController> input_;
    std::unique_ptr<TextBridge> text_;
    std::unique_ptr<WindowMenus> menus_;
    CodecLibrary codecs_;
    std::unique_ptr<AudioPipeline> audio_;
    std::unique_ptr<AppsAndWindows> lists_;
    std::unique_ptr<StatsFeed> stats_;
    std::unique_ptr<UnlockRequests> unlock_;
    ClockProbe clockProbe_;
    std::unique_ptr<RequestDispatcher> dispatcher_;
};

}  // namespace qv
