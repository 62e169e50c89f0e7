#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QTranslator>

#include "app/ui/linux/color_scheme.h"
#include "app/ui/main_screen.h"
#include "app/ui/pairing_prompt.h"
#include "app/ui/runner_calls.h"
#include "app/ui/update_prompt.h"
#include "app/update/update_source.h"
#include "app/update/updater.h"
#include "runner/host_system_channel.h"
#include "runner/main_window.h"
#include "runner/tray_icon.h"

namespace qv {

class HostApplication;

// The program as a person sees it on a desktop: the main window with the
// application's screens, the tray icon, and the channel between them, in the
// user's language, and the updater. "Quit" in the tray asks the program to end.
class DesktopProgram : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool startHidden = false;                                 // only the tray icon at first
        QStringList languages = QLocale::system().uiLanguages();  // most preferred first
        AutostartEntry autostart = AutostartEntry::forThisProgram();
        LockScreenService service = LockScreenService::forThisProgram();
        UpdateSource updates = UpdateSource::fromBuildSettings();
        QStringList installCommand = UpdateInstaller::buildCommand();
    };

    DesktopProgram(HostApplication& host, Options options);
    ~DesktopProgram() override;

    // Loads the window's content; false (with the reason) when it cannot be shown.
    bool start(QString* error);

    const QString& language() const { return language_; }
    MainWindow& window() { return window_; }
    TrayIcon& tray() { return tray_; }
    HostSystemChannel& systemChannel() { return channel_; }
    MainScreen& mainScreen() { return screen_; }
    PairingPrompt& pairingPrompt() { return prompt_; }
    UpdatePrompt& updatePrompt() { return updatePrompt_; }
    Updater& updater() { return updater_; }
    ColorScheme& colorScheme() { return scheme_; }

signals:
    void quitRequested();
    // A new build was installed: the program should end and start again.
    void restartRequested();

private:
    void contentReady();

    HostApplication& host_;
    bool startHidden_;
    QTranslator translator_;
    QString language_;
    MainWindow window_;
    TrayIcon tray_;
    HostSystemChannel channel_;
    RunnerCalls calls_;
    ColorScheme scheme_;
    MainScreen screen_;
    PairingPrompt prompt_;
    UpdatePrompt updatePrompt_;
    Updater updater_;
};

}  // namespace qv
