#pragma once

#include <memory>

#include "app/host/host_server.h"
#include "app/host/request_dispatcher.h"
#include "app/media/host_core.h"
#include "app/media/media_path.h"
#include "app/media/stream_controller.h"
#include "app/settings/host_identity.h"
#include "app/settings/preferences.h"
#include "app/trust/device_store.h"
#include "app/trust/secret_store.h"
#include "app/util/clock.h"
#include "app/util/diagnostic_log.h"

namespace qv {

// The application's objects, created in start-up order: preferences and
// secrets, the paired devices, then the host server with its handshakes.
class HostApplication {
public:
    HostApplication();

    // Starts listening, then opens the media path's UDP port.
    QCoro::Task<> start();

    HostServer& server() { return *server_; }
    // Nothing without the host core library.
    StreamController* stream() { return stream_.get(); }
    DeviceStore& devices() { return *devices_; }
    Preferences& preferences() { return *preferences_; }
    HostIdentity identity() { return HostIdentity::current(*preferences_); }

private:
    SteadyClock clock_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<SecretStore> secrets_;
    std::unique_ptr<DeviceStore> devices_;
    std::unique_ptr<HostServer> server_;
    std::unique_ptr<HostCore> hostCore_;
    std::unique_ptr<DiagnosticLog> streamLog_;
    std::unique_ptr<MediaPath> media_;
    std::unique_ptr<StreamController> stream_;
    std::unique_ptr<RequestDispatcher> dispatcher_;
};

}  // namespace qv
