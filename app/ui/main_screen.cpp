/*
 * Turns the state of the host objects and the runner into the texts, colours and switches the
 * window shows. `hostChanged` follows signals from the server, pairing, advertiser and sharing,
 * while `refresh` asks the runner for the service and admin states. Both emit `changed`, on which
 * observers re-read the getters. Runner answers are cached in members, so the getters here make no
 * runner calls. The constructor does not ask the runner either; `start` does, and has to be called
 * afterwards.
 */
#include "app/ui/main_screen.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QVariantMap>

#include "app/connection/host_server.h"
#include "app/discovery/advertiser.h"
#include "app/settings/host_identity.h"
#include "app/settings/preference_keys.h"
#include "app/settings/preferences.h"
#include "app/status/host_commands.h"
#include "app/stream/screen_sharing.h"
#include "app/trust/pairing_status.h"
#include "app/ui/runner_calls.h"

namespace qv {

MainScreen::MainScreen(HostView host, RunnerCalls& runner, QString language)
    : host_(host), runner_(runner), devices_(host, std::move(language)) {
    // Only the interval is set here; `refresh` starts and stops the timer.
    refreshTimer_.setInterval(kRefreshInterval);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        host_.advertiser.readvertise();
        refresh();
    });
    connect(&host_.server, &HostServer::changed, this, &MainScreen::hostChanged);
    connect(&host_.pairing, &PairingStatus::changed, this, &MainScreen::hostChanged);
    connect(&host_.advertiser, &Advertiser::changed, this, &MainScreen::hostChanged);
    connect(&host_.sharing, &ScreenSharing::changed, this, &MainScreen::hostChanged);
    // Back in the foreground: the service may have been installed meanwhile.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state != Qt::ApplicationActive)
                        return;
                    refresh();
                    host_.advertiser.readvertise();
                });
    // Fills the list without emitting `changed`, since nobody can be connected to this object yet.
    devices_.reload();
}

// The runner's answers are all collected before the closing signals, so observers first re-read a
// complete state. The tray labels are sent explicitly because `refresh` does not send them.
void MainScreen::start() {
    refresh();
    version_ = runner_.callText(QStringLiteral("version"));
    applyLaunchAtLoginDefault();
    const QVariant visible = runner_.call(QStringLiteral("windowVisible"));
    // A runner that gives no answer counts as a visible window.
    windowVisible_ = visible.isNull() || visible.toBool();
    emit windowVisibleChanged();
    emit changed();
    sendTrayLabels();
}

void MainScreen::setRefreshInterval(std::chrono::milliseconds refresh) {
    refreshTimer_.setInterval(refresh);
}

void MainScreen::handleRunnerCall(const QString& method, const QVariant& argument) {
    if (method == QLatin1String("windowVisible")) {
        // Only an explicit boolean false means hidden; a missing argument or one of another type
        // means visible.
        const bool visible = !(argument.typeId() == QMetaType::Bool && !argument.toBool());
        if (visible != windowVisible_) {
            windowVisible_ = visible;
            emit windowVisibleChanged();
        }
    } else if (method == QLatin1String("adminControlSet")) {
        // The service program has ended: the setting is what it left, the
        // old one when the person declined.
        adminControl_ = runner_.callBool(QStringLiteral("adminControl"));
        emit changed();
    } else if (method == QLatin1String("lockScreenServiceInstalled") ||
               method == QLatin1String("lockScreenServiceChanged")) {
        refresh();
    }
}

// Reads the runner's states again and decides whether polling is needed: the timer runs while
// advertising is blocked or the lock-screen service needs attention, and stops at the first
// refresh that finds neither.
void MainScreen::refresh() {
    lockScreenService_ = runner_.callText(QStringLiteral("lockScreenService"));
    adminControl_ = runner_.callBool(QStringLiteral("adminControl"));
    // Permission prompts of other platforms; nothing asks for them here.
    host_.preferences.remove(prefkeys::kAskedScreen);
    host_.preferences.remove(prefkeys::kAskedControl);
    host_.server.setHostingEnabled(true);
    if (advertisingBlocked() || lockNeedsAttention()) {
        // Starting an active timer would restart its countdown, so refreshes coming faster than
        // the interval could keep it from ever firing.
        if (!refreshTimer_.isActive())
            refreshTimer_.start();
    } else {
        refreshTimer_.stop();
    }
    emit changed();
}

// The rows are reloaded before `changed` goes out, so observers do not read the old device list.
void MainScreen::hostChanged() {
    devices_.reload();
    emit changed();
    sendTrayLabels();
}

// Sends the whole menu state each time. The lock-screen service is not considered here: with the
// server running and advertised, a "missing" service still leaves the tray at "ready".
void MainScreen::sendTrayLabels() {
    // Not ready while devices cannot find the host, whatever the reason.
    const bool ready = running() && host_.server.hostingEnabled() && !host_.advertiser.blocked() &&
                       !host_.advertiser.error();
    const QVariantMap labels{{QStringLiteral("status"), qtTrId(ready ? "ready" : "almostReady")},
                             {QStringLiteral("open"), qtTrId("openApp")},
                             {QStringLiteral("updates"), qtTrId("checkForUpdatesLabel")},
                             {QStringLiteral("quit"), qtTrId("quitApp")}};
    runner_.call(QStringLiteral("setMenu"), QVariantMap{{QStringLiteral("labels"), labels},
                                                        {QStringLiteral("hosting"), running()}});
}

// Turns launch at login on once, by default. The saved flag ends this for good, so a person who
// later switches it off does not find it on again after the next start.
void MainScreen::applyLaunchAtLoginDefault() {
    launchAtLogin_ = runner_.callBool(QStringLiteral("launchAtLogin"));
    if (host_.preferences.flag(prefkeys::kLaunchAtLoginDefaulted).value_or(false))
        return;
    // A program run from a build tree leaves the default to its installed copy.
    if (!runner_.callBool(QStringLiteral("launchAtLoginByDefault")))
        return;
    // A setting that is already on is left alone but still counts as defaulted.
    if (!launchAtLogin_)
        launchAtLogin_ = runner_.callBool(QStringLiteral("setLaunchAtLogin"), true);
    host_.preferences.setFlag(prefkeys::kLaunchAtLoginDefaulted, true);
}

bool MainScreen::running() const {
    return host_.server.isRunning();
}

// Any other text, including "ready" and an empty answer, asks for no attention and does not keep
// the refresh timer running.
bool MainScreen::lockNeedsAttention() const {
    return lockScreenService_ == QLatin1String("missing") ||
           lockScreenService_ == QLatin1String("outdated") ||
           lockScreenService_ == QLatin1String("stopped");
}

bool MainScreen::advertisingBlocked() const {
    return host_.advertiser.blocked();
}

QString MainScreen::statusTitle() const {
    return qtTrId(running() && !setupNeeded() && !host_.advertiser.error() ? "ready"
                                                                           : "almostReady");
}

// The checks run from most to least serious and the first match wins: a start error hides
// everything else, and paused pairing shows only once no setup step is open.
QString MainScreen::statusLine() const {
    // The cause that keeps devices away first: an optional setup step must
    // not hide that the host is not advertised at all.
    if (host_.server.startError())
        return qtTrId("couldntStartHosting").arg(*host_.server.startError());
    if (setupNeeded()) {
        // A blocked advertiser gets the setup line instead of its error text; an error without a
        // block is named even while setup is open.
        if (host_.advertiser.error() && !advertisingBlocked())
            return qtTrId("devicesCantFind").arg(*host_.advertiser.error());
        return qtTrId("finishSetupBelow");
    }
    if (host_.pairing.paused())
        return qtTrId("pairingPaused");
    if (!host_.advertiser.error())
        return qtTrId("visibleOnNetworkAs").arg(HostIdentity::current(host_.preferences).name);
    // An error is present here, because the check above has already returned when there was none.
    return qtTrId("devicesCantFind").arg(*host_.advertiser.error());
}

// Each cause adds its own line, so a pairing failure, the file notice and one sharing line can
// appear together; with no cause the text is empty.
QString MainScreen::notice() const {
    QStringList lines;
    if (const auto& failure = host_.pairing.failure())
        lines << qtTrId("couldntPair").arg(failure->device, failure->reason);
    if (const auto& reason = host_.pairing.keptInFileBecause())
        lines << qtTrId("pairingsKeptInFile").arg(*reason);
    if (host_.sharing.state() == ScreenSharing::State::Asking)
        lines << qtTrId("sharingDialogWaiting");
    else if (host_.sharing.state() == ScreenSharing::State::Refused)
        lines << qtTrId("sharingRefused");
    return lines.join('\n');
}

// A stopped server gives "neutral" even when setup is also open; "amber" means it runs but
// something still needs doing.
QString MainScreen::dot() const {
    if (!running())
        return QStringLiteral("neutral");
    return setupNeeded() || host_.advertiser.error() ? QStringLiteral("amber")
                                                     : QStringLiteral("green");
}

QString MainScreen::lockRowTitle() const {
    return qtTrId(lockScreenService_ == QLatin1String("outdated") ? "lockScreenUpdate"
                                                                  : "lockScreenSetUp");
}

// "outdated" shows the switch and also counts as needing attention, while "missing" and "stopped"
// hide the switch.
bool MainScreen::adminSwitchVisible() const {
    return lockScreenService_ == QLatin1String("ready") ||
           lockScreenService_ == QLatin1String("outdated");
}

QString MainScreen::versionText() const {
    return version_.isEmpty() ? QString() : qtTrId("versionLabel").arg(version_);
}

// Keeps the runner's answer rather than `on`, so the switch shows the state the runner reports
// after a refused change.
void MainScreen::setLaunchAtLogin(bool on) {
    launchAtLogin_ = runner_.callBool(QStringLiteral("setLaunchAtLogin"), on);
    emit changed();
}

// `adminControl_` is not touched here. When the start succeeds, the new value is read in
// `handleRunnerCall` on "adminControlSet"; until then the getter gives the old one.
void MainScreen::setAdminControl(bool on) {
    // Started: the runner says when the service program has ended.
    if (!runner_.callBool(QStringLiteral("setAdminControl"), on))
        emit changed();  // the switch goes back to what it showed
}

// The refresh shows what the runner reports right after the call; a later
// "lockScreenServiceInstalled" call from the runner refreshes again.
void MainScreen::installLockScreenService() {
    runner_.call(QStringLiteral("installLockScreenService"));
    refresh();
}

void MainScreen::openLocalNetworkSettings() {
    runner_.call(QStringLiteral("openLocalNetworkSettings"));
}

// Updates nothing itself; the list follows when the server emits `changed`.
void MainScreen::disconnectDevice(const QString& deviceId) {
    host_.server.disconnectDevice(deviceId);
}

void MainScreen::unpairDevice(const QString& deviceId) {
    // Unpairing is asynchronous, so the list is reloaded when the task finishes; with `this` as
    // context, the callback is dropped if the screen is gone by then.
    QCoro::connect(host_.commands.unpair(deviceId), this, [this] { hostChanged(); });
}

void MainScreen::contentHeightChanged(double height) {
    runner_.fitContent(height);
}

}  // namespace qv
