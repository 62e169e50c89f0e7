#include "runner/host_system_channel.h"

#include <QPointer>

#include "runner/main_window.h"
#include "runner/tray_icon.h"

namespace qv {

HostSystemChannel::HostSystemChannel(MainWindow& window, TrayIcon& tray, AutostartEntry autostart,
                                     LockScreenService service)
    : window_(window), tray_(tray), autostart_(std::move(autostart)), service_(std::move(service)) {
    channel_.setRunnerHandler([this](const QString& method, const QVariant& argument) {
        return answer(method, argument);
    });
    connect(&window_, &QWindow::visibleChanged, this, [this](bool visible) {
        channel_.callApplication(QStringLiteral("windowVisible"), visible);
    });
    // The window hears of a new state at once instead of at its next look.
    connect(&serviceState_, &ServiceStateWatch::changed, this,
            [this] { channel_.callApplication(QStringLiteral("lockScreenServiceChanged")); });
    connect(&tray_, &TrayIcon::openRequested, &window_, &MainWindow::showForward);
    connect(&tray_, &TrayIcon::updatesRequested, this, [this] {
        window_.showForward();
        channel_.callApplication(QStringLiteral("checkForUpdates"));
    });
}

HostSystemChannel::~HostSystemChannel() {
    channel_.setRunnerHandler({});
}

QString HostSystemChannel::displayVersion(const QString& buildVersion) {
    const qsizetype plus = buildVersion.indexOf('+');
    if (plus < 0)
        return buildVersion;
    return buildVersion.left(plus) + QStringLiteral(" (") + buildVersion.mid(plus + 1) + ')';
}

MethodResult HostSystemChannel::answer(const QString& method, const QVariant& argument) {
    const bool on = argument.typeId() == QMetaType::Bool && argument.toBool();
    if (method == QLatin1String("setMenu"))
        return setMenu(argument);
    if (method == QLatin1String("showWindow")) {
        window_.showForward();
        return MethodResult::of();
    }
    if (method == QLatin1String("fitContent")) {
        if (argument.typeId() == QMetaType::Double)
            window_.fitContent(argument.toDouble());
        return MethodResult::of();
    }
    if (method == QLatin1String("windowVisible"))
        return MethodResult::of(window_.isVisible());
    if (method == QLatin1String("version"))
        return MethodResult::of(displayVersion(QStringLiteral(QV_BUILD_VERSION)));
    if (method == QLatin1String("lockScreenService")) {
        const std::optional<QString> state = serviceState_.state();
        return state ? MethodResult::of(*state) : MethodResult::of();
    }
    if (method == QLatin1String("installLockScreenService"))
        return MethodResult::of(service_.install(tellApplication("lockScreenServiceInstalled")));
    if (method == QLatin1String("adminControl"))
        return MethodResult::of(service_.adminControl());
    if (method == QLatin1String("setAdminControl"))
        return MethodResult::of(service_.setAdminControl(on, tellApplication("adminControlSet")));
    if (method == QLatin1String("launchAtLogin"))
        return MethodResult::of(autostart_.isOn());
    if (method == QLatin1String("launchAtLoginByDefault"))
        return MethodResult::of(autostart_.installed());
    if (method == QLatin1String("setLaunchAtLogin")) {
        autostart_.set(on);
        return MethodResult::of(autostart_.isOn());
    }
    return MethodResult::notImplemented();
}

LockScreenService::Ended HostSystemChannel::tellApplication(const char* method) {
    return [self = QPointer(this), method](bool succeeded) {
        if (!self)
            return;
        self->serviceState_.checkNow();
        self->channel_.callApplication(QString::fromLatin1(method), succeeded);
    };
}

MethodResult HostSystemChannel::setMenu(const QVariant& argument) {
    const QVariantMap map =
        argument.typeId() == QMetaType::QVariantMap ? argument.toMap() : QVariantMap();
    const QVariant labels = map.value(QStringLiteral("labels"));
    if (labels.typeId() == QMetaType::QVariantMap) {
        QMap<QString, QString> texts;
        const QVariantMap entries = labels.toMap();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it.value().typeId() == QMetaType::QString)
                texts.insert(it.key(), it.value().toString());
        }
        tray_.setLabels(std::move(texts));
    } else {
        // Wrong argument: the old labels stay, the icon is still refreshed.
        tray_.setLabels(tray_.labels());
    }
    return MethodResult::of();
}

}  // namespace qv
