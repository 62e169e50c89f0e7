#include "app/host_application.h"

#include <QLoggingCategory>
#include <QStandardPaths>

#include "app/discovery/network_addresses.h"
#include "app/host_info.h"
#include "app/message_table.h"
#include "app/trust/libsecret/secret_service_store.h"
#include "app/trust/paired_session.h"
#include "app/trust/pairing_handshake.h"
#include "app/trust/reconnect_handshake.h"

namespace qv {

Q_LOGGING_CATEGORY(lcDesktopServices, "qv.desktop")

HostApplication::HostApplication(RunnerChannels runner)
    : preferences_(Preferences::openUserStore()),
      secrets_(SecretStore::openDefault(
          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
              QStringLiteral("/quorlaven-host"),
          *preferences_)),
      devices_(std::make_unique<DeviceStore>(*preferences_, *secrets_)),
      server_(std::make_unique<HostServer>(HostPorts::configured(*preferences_), clock_)),
      pairing_(std::make_unique<PairingStatus>(clock_)),
      advertiser_(std::make_unique<Advertiser>()),
      // Read only once the host core below is there.
      sharing_(std::make_unique<ScreenSharing>([this] {
          return hostCore_ && hostCore_->available() ? hostCore_->capture().sharingState() : 0;
      })),
      status_(std::make_unique<HostStatus>(*server_, *pairing_, *advertiser_, *sharing_)),
      commands_(std::make_unique<HostCommands>(*server_, *pairing_, *devices_, *preferences_)),
      hostCore_(std::make_unique<HostCore>()) {
    // Loaded now so that what the host offers is known before anyone asks.
    // Windows' menus and text fields are read over the accessibility bus,
    // which is found through the session bus: without one, devices get only
    // empty menus, and the person at the PC is told why once.
    accessibilityBus_ = !qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS") ||
                        SecretServiceStore::sessionBusAddress().has_value();
    if (hostCore_->available() && !accessibilityBus_) {
        qCWarning(lcDesktopServices)
            << "windows' menus and text fields cannot be read: this session has "
               "no session bus, so no accessibility bus (AT-SPI)";
    }
    wireHandshakes();
    secrets_->setFallbackNotice([this](const QString& reason) { pairing_->keptInFile(reason); });

    HostServer& server = *server_;
    advertiser_->setServiceSource([this, &server] {
        const HostIdentity identity = HostIdentity::current(*preferences_);
        return ServiceDescription{
            identity.name,
            server.tcpPort(),
            {{QStringLiteral("id"), identity.id}, {QStringLiteral("os"), identity.os}}};
    });
    QObject::connect(&server, &HostServer::changed, advertiser_.get(), [this, &server] {
        advertiser_->setActive(server.isRunning() && server.hostingEnabled());
    });
    QObject::connect(advertiser_.get(), &Advertiser::failed, &server, &HostServer::setStartError);

    wireLockScreen();
    wireStream();
    audio_ = std::make_unique<AudioPipeline>(codecs_, runner.audioCapture, runner.audioFrames);
    QObject::connect(&server, &HostServer::connectionClosed, audio_.get(),
                     [this](ControlConnection& connection) { audio_->leave(connection); });
    // Lists and statistics are not read while the session is locked.
    auto locked = [this] {
        return (stream_ && stream_->lockedNoPicture()) ||
               (hostCore_->hasExport("qvhc_session_locked") && hostCore_->machine().sessionLocked());
    };
    lists_ = std::make_unique<AppsAndWindows>(*hostCore_, stream_.get(), clock_, locked);
    stats_ =
        std::make_unique<StatsFeed>(hostCore_->available() ? hostCore_.get() : nullptr, locked);
    QObject::connect(&server, &HostServer::connectionClosed, stats_.get(),
                     [this](ControlConnection& connection) { stats_->leave(connection); });
    QObject::connect(&server, &HostServer::connectionClosed, lists_.get(),
                     [this](ControlConnection& connection) { lists_->leave(connection); });
    unlock_ = std::make_unique<UnlockRequests>(hostCore_->available() ? hostCore_.get() : nullptr,
                                               stream_.get(), lockState_.get(), clock_, *lockLog_);
    dispatcher_ = std::make_unique<RequestDispatcher>(
        messageTable(MessageHandlers{&clockProbe_, stream_.get(), input_.get(), audio_.get(),
                                     lists_.get(), stats_.get(), unlock_.get(), text_.get(),
                                     menus_.get()}),
        RequestDispatcher::HostState{
            [this] { return stream_ && stream_->lockedNoPicture(); },
            [this](const ControlConnection& c) { return viewers_.contains(c); },
            [this](const ControlConnection& c) { return lists_->isSubscriber(c); }});
    server.setMessageHandler([this](ControlConnection& connection, const ControlMessage& message) {
        dispatcher_->dispatch(connection, message);
    });
}

void HostApplication::wireHandshakes() {
    HostServer& server = *server_;
    PairingStatus& pairing = *pairing_;
    auto identity = [this] { return HostIdentity::current(*preferences_); };
    server.setHandshakeBranch(
        HandshakeKind::Pair,
        std::make_shared<PairingHandshake>(
            *devices_, pairing.guard(), pairing.approvals(), identity,
            PairingHandshake::Events{[&pairing] { pairing.pauseStarted(); },
                                     [&pairing] { pairing.completed(); },
                                     [&pairing](const QString& device, const QString& why) {
                                         pairing.failed(device, why);
                                     }}));
    server.setHandshakeBranch(
        HandshakeKind::Hello,
        std::make_shared<ReconnectHandshake>(*devices_, [this] { return hostId(*preferences_); }));
    server.setEstablishedCheck(pairedDevicesOnly(*devices_));
    server.setHostInfoSource([this] {
        if (!hostCore_->available())
            return buildHostInfo(HostIdentity::current(*preferences_), hostAddresses(), nullptr);
        // Touch is asked at every exchange: a touch screen can come and go.
        // Menus are offered whenever the library is there; a library that
        // cannot read them answers every request with an empty menu.
        const HostCoreFeatures features{hostCore_->input().touchAvailable(), true,
                                        accessibilityBus_};
        return buildHostInfo(HostIdentity::current(*preferences_), hostAddresses(), &features);
    });
}

void HostApplication::wireLockScreen() {
    lockLog_ = std::make_unique<DiagnosticLog>(QStringLiteral("lockscreen.log"));
    // The lock state exists only with the host core library.
    if (!hostCore_->available())
        return;
    lockState_ = std::make_unique<LockState>(
        LockState::Sources{[this] { return hostCore_->machine().sessionLocked(); },
                           [this]() -> std::optional<QString> {
                               return serviceStatus_ ? serviceStatus_() : std::nullopt;
                           }},
        clock_, *lockLog_);
}

void HostApplication::wireStream() {
    HostServer& server = *server_;
    streamLog_ = std::make_unique<DiagnosticLog>(QStringLiteral("stream.log"));
    media_ = std::make_unique<MediaPath>(hostCore_->available() ? &hostCore_->capture() : nullptr,
                                         viewers_, server.ports().udp, clock_);
    // The picture exists only with the host core library.
    if (!hostCore_->available())
        return;
    stream_ = std::make_unique<StreamController>(
        *hostCore_, viewers_, *media_, *streamLog_,
        StreamController::Hooks{[&server] { emit server.changed(); }, {},
                                lockState_ ? std::function<bool()>([this] {
                                    return lockState_->evaluate();
                                })
                                           : std::function<bool()>()});
    QObject::connect(&server, &HostServer::connectionClosed, stream_.get(),
                     [this](ControlConnection& connection) { stream_->leave(connection); });
    input_ = std::make_unique<InputController>(hostCore_->input(), *stream_);
    QObject::connect(&server, &HostServer::connectionClosed, stream_.get(),
                     [this](ControlConnection& connection) { input_->leave(connection); });
    text_ = std::make_unique<TextBridge>(*hostCore_, *stream_);
    stream_->setViewerHooks(StreamController::ViewerHooks{
        [this](ControlConnection& viewer) { text_->viewerStarted(viewer); },
        [this] { text_->viewersGone(); }});
    menus_ = std::make_unique<WindowMenus>(*hostCore_, *stream_);
}

QCoro::Task<> HostApplication::start() {
    co_await server_->start();
    if (server_->isRunning())
        media_->open();
}

QCoro::Task<> HostApplication::shutdown() {
    // Every device is told at once; each notice is bounded in time.
    std::vector<QCoro::Task<>> notices;
    for (const auto& connection : std::vector(server_->connections()))
        notices.push_back(connection->closeWithNotice());
    for (auto& notice : notices)
        co_await notice;
    // Closes whatever connected meanwhile and withdraws the advertisement.
    server_->setHostingEnabled(false);
}

}  // namespace qv
