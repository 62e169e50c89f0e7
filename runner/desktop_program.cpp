#include "runner/desktop_program.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>

#include "app/host_application.h"
#include "app/ui/language.h"

namespace qv {
namespace {

QString installLanguage(QTranslator& translator, const QStringList& preferred) {
    const QString language = resolveLanguage(preferred);
    installMessages(*QCoreApplication::instance(), translator, language);
    QGuiApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft
                                                                        : Qt::LeftToRight);
    return language;
}

HostView hostView(HostApplication& host) {
    return HostView{host.server(),  host.pairing(),  host.advertiser(),  host.devices(),
                    host.viewers(), host.commands(), host.preferences(), host.sharing()};
}

}  // namespace

DesktopProgram::DesktopProgram(HostApplication& host, Options options)
    : host_(host),
      startHidden_(options.startHidden),
      language_(installLanguage(translator_, options.languages)),
      channel_(window_, tray_, std::move(options.autostart), std::move(options.service)),
      calls_(channel_.channel()),
      screen_(hostView(host), calls_, language_),
      prompt_(host.pairing(), calls_),
      updatePrompt_(calls_, options.updates.serverName()),
      updater_(std::move(options.updates), host.preferences(), updatePrompt_,
               std::move(options.installCommand)) {
    channel_.channel().setApplicationHandler(
        [this](const QString& method, const QVariant& argument) {
            if (method == QLatin1String("checkForUpdates"))
                updater_.checkNow();
            else
                screen_.handleRunnerCall(method, argument);
            return MethodResult::of();
        });
    connect(&tray_, &TrayIcon::quitRequested, this, &DesktopProgram::quitRequested);
    host.setLockScreenServiceStatus([this]() -> std::optional<QString> {
        const MethodResult status = channel_.channel().callRunner(QStringLiteral("lockScreenService"));
        if (!status.ok() || status.value.typeId() != QMetaType::QString)
            return std::nullopt;
        return status.value.toString();
    });
    connect(&updater_, &Updater::installed, this, &DesktopProgram::restartRequested);
}

DesktopProgram::~DesktopProgram() {
    // The layout goes first: it reads the models until it is gone.
    window_.setSource(QUrl());
    channel_.channel().setApplicationHandler({});
    host_.setLockScreenServiceStatus({});
    QCoreApplication::removeTranslator(&translator_);
}

bool DesktopProgram::start(QString* error) {
    // Once per process: the style cannot change after the first window.
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Material"));
    window_.setInitialProperties(
        {{QStringLiteral("mainScreen"), QVariant::fromValue(&screen_)},
         {QStringLiteral("pairingPrompt"), QVariant::fromValue(&prompt_)},
         {QStringLiteral("updatePrompt"), QVariant::fromValue(&updatePrompt_)},
         {QStringLiteral("colorScheme"), QVariant::fromValue(&scheme_)}});
    window_.setSource(QUrl(QStringLiteral("qrc:/qv/ui/Main.qml")));
    if (window_.status() != QQuickView::Ready || !window_.rootObject()) {
        QStringList reasons;
        for (const QQmlError& e : window_.errors())
            reasons << e.toString();
        *error = QStringLiteral("the window's content could not be loaded: ") +
                 reasons.join(QStringLiteral("; "));
        return false;
    }
    contentReady();
    return true;
}

void DesktopProgram::contentReady() {
    screen_.start();
    prompt_.setContentReady(true);
    updatePrompt_.setContentReady(true);
    updater_.start();
    if (!startHidden_)
        window_.showForward();
}

}  // namespace qv
