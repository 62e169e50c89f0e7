#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "app/ui/device_list_model.h"
#include "app/ui/host_view.h"

namespace qv {

class RunnerCalls;

// Everything the main window shows and does, for the layout to read: the
// status card, the setup items, the paired devices, the settings and the
// version; the tray labels it keeps current; and the calls the runner makes
// on the application. Rebuilt from the host objects whenever one changes.
class MainScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QString dot READ dot NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(bool setupNeeded READ setupNeeded NOTIFY changed)
    Q_PROPERTY(bool lockRowVisible READ lockNeedsAttention NOTIFY changed)
    Q_PROPERTY(QString lockRowTitle READ lockRowTitle NOTIFY changed)
    Q_PROPERTY(bool networkRowVisible READ advertisingBlocked NOTIFY changed)
    Q_PROPERTY(DeviceListModel* devices READ devices CONSTANT)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY changed)
    Q_PROPERTY(bool adminSwitchVisible READ adminSwitchVisible NOTIFY changed)
    Q_PROPERTY(bool adminControl READ adminControl NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
    Q_PROPERTY(bool windowVisible READ windowVisible NOTIFY windowVisibleChanged)
public:
    static constexpr std::chrono::seconds kRefreshInterval{2};

    MainScreen(HostView host, RunnerCalls& runner, QString language);

    // Once, when the window's content is set up: reads the runner's state,
    // applies the launch-at-login default, sends the tray labels.
    void start();
    // Shortens the refresh, for tests that must not wait seconds.
    void setRefreshInterval(std::chrono::milliseconds refresh);
    // Answers the runner's calls on the application.
    void handleRunnerCall(const QString& method, const QVariant& argument);

    QString statusTitle() const;
    QString statusLine() const;
    QString dot() const;  // "green", "amber" or "neutral"
    // What went wrong with pairing, under the status line: the last failed
    // pairing with its reason, and where pairings are kept when the keyring
    // could not take them. Empty when there is nothing to say.
    QString notice() const;
    bool setupNeeded() const { return lockNeedsAttention() || advertisingBlocked(); }
    bool lockNeedsAttention() const;
    QString lockRowTitle() const;
    bool advertisingBlocked() const;
    DeviceListModel* devices() { return &devices_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    bool adminSwitchVisible() const;
    bool adminControl() const { return adminControl_; }
    QString versionText() const;
    bool windowVisible() const { return windowVisible_; }

    Q_INVOKABLE void setLaunchAtLogin(bool on);
    Q_INVOKABLE void setAdminControl(bool on);
    Q_INVOKABLE void installLockScreenService();
    Q_INVOKABLE void openLocalNetworkSettings();
    Q_INVOKABLE void disconnectDevice(const QString& deviceId);
    Q_INVOKABLE void unpairDevice(const QString& deviceId);
    // The laid-out height of the whole content, in logical pixels.
    Q_INVOKABLE void contentHeightChanged(double height);

signals:
    void changed();
    void windowVisibleChanged();

private:
    void refresh();
    void hostChanged();
    void sendTrayLabels();
    void applyLaunchAtLoginDefault();
    bool running() const;

    HostView host_;
    RunnerCalls& runner_;
    DeviceListModel devices_;
    QTimer refreshTimer_;
    bool launchAtLogin_ = false;
    bool adminControl_ = false;
    QString lockScreenService_;
    QString version_;
    bool windowVisible_ = true;
};

}  // namespace qv
