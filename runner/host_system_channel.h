#pragma once

#include <QObject>

#include "app/util/method_channel.h"
#include "runner/autostart_entry.h"
#include "runner/lock_screen_service.h"
#include "runner/service_state_watch.h"

namespace qv {

class MainWindow;
class TrayIcon;

// The runner's answers on the host system channel: the tray, the window, the
// build version, the lock-screen service and starting at login. It tells the
// application when the window is shown or hidden, when the person asks for
// an update check from the tray, and how an elevated run of the service
// program ended ("lockScreenServiceInstalled", "adminControlSet": true when
// it succeeded, false when declined or failed).
class HostSystemChannel : public QObject {
    Q_OBJECT
public:
    HostSystemChannel(MainWindow& window, TrayIcon& tray, AutostartEntry autostart,
                      LockScreenService service);
    ~HostSystemChannel() override;

    MethodChannel& channel() { return channel_; }

    // "1.0.42+43" reads "1.0.42 (43)"; a version without a build number stays as it is.
    static QString displayVersion(const QString& buildVersion);

private:
    MethodResult answer(const QString& method, const QVariant& argument);
    MethodResult setMenu(const QVariant& argument);
    // Calls `method` on the application with the run's outcome, if this channel is still there.
    LockScreenService::Ended tellApplication(const char* method);

    MethodChannel channel_{QString::fromLatin1(kHostSystemChannel)};
    MainWindow& window_;
    TrayIcon& tray_;
    AutostartEntry autostart_;
    LockScreenService service_;
    ServiceStateWatch serviceState_{service_};
};

}  // namespace qv
