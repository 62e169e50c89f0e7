#include "app/host/host_application.h"

#include <QStandardPaths>

#include "app/discovery/network_addresses.h"
#include "app/host/host_info.h"
#include "app/trust/pairing_handshake.h"
#include "app/trust/reconnect_handshake.h"

namespace qv {

HostApplication::HostApplication()
    : preferences_(Preferences::openUserStore()),
      secrets_(SecretStore::openDefault(
          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
              QStringLiteral("/quorlaven-host"),
          *preferences_)),
      devices_(std::make_unique<DeviceStore>(*preferences_, *secrets_)),
      server_(std::make_unique<HostServer>(HostPorts::configured(*preferences_), clock_)),
      hostCore_(std::make_unique<HostCore>()) {
    HostServer& server = *server_;
    // Loaded now so that what the host offers is known before anyone asks.
    hostCore_->available();
    server.setDeviceStore(devices_.get());
    auto identity = [this] { return HostIdentity::current(*preferences_); };
    server.setHandshakeBranch(
        HandshakeKind::Pair,
        std::make_shared<PairingHandshake>(
            *devices_, server.pairingGuard(), server.approvals(), identity,
            PairingHandshake::Events{
                [&server] { server.pairingPauseStarted(); },
                [&server] { server.pairingCompleted(); },
                [&server](const QString& device, const QString& why) {
                    server.pairingFailed(QStringLiteral("Could not pair %1: %2.").arg(device, why));
                }}));
    server.setHandshakeBranch(
        HandshakeKind::Hello,
        std::make_shared<ReconnectHandshake>(*devices_, [this] { return hostId(*preferences_); }));
    server.setHostInfoSource([this] {
        if (!hostCore_->available())
            return buildHostInfo(HostIdentity::current(*preferences_), hostAddresses(), nullptr);
        // Touch is asked at every exchange: a touch screen can come and go.
        const HostCoreFeatures features{hostCore_->touchAvailable(),
                                        hostCore_->hasExport("qvhc_menu")};
        return buildHostInfo(HostIdentity::current(*preferences_), hostAddresses(), &features);
    });
    server.setServiceSource([this, &server] {
        const HostIdentity identity = HostIdentity::current(*preferences_);
        return ServiceDescription{
            identity.name,
            server.tcpPort(),
            {{QStringLiteral("id"), identity.id}, {QStringLiteral("os"), identity.os}}};
    });

    streamLog_ = std::make_unique<DiagnosticLog>(QStringLiteral("stream.log"));
    media_ = std::make_unique<MediaPath>(hostCore_->available() ? hostCore_.get() : nullptr,
                                         server.ports().udp, clock_);
    // The picture exists only with the host core library.
    if (hostCore_->available()) {
        stream_ = std::make_unique<StreamController>(
            *hostCore_, *media_, *streamLog_,
            StreamController::Hooks{[&server] { emit server.changed(); }, {}});
        QObject::connect(&server, &HostServer::connectionClosed, stream_.get(),
                         [this](ControlConnection& connection) { stream_->leave(connection); });
    }

    // Nothing locks yet: the lock screen is never shown.
    dispatcher_ = std::make_unique<RequestDispatcher>(RequestDispatcher::HostState{
        [] { return false; },
        [this](const ControlConnection& c) { return stream_ && stream_->isViewer(c); },
        [](const ControlConnection&) { return false; }});
    if (stream_)
        stream_->registerHandlers(*dispatcher_);
    server.setMessageHandler([this](ControlConnection& connection, const ControlMessage& message) {
        dispatcher_->dispatch(connection, message);
    });
}

QCoro::Task<> HostApplication::start() {
    co_await server_->start();
    if (server_->isRunning())
        media_->open();
}

}  // namespace qv
