#pragma once

#include <QMap>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

namespace qv {

// The icon in the desktop's tray and its menu: the status line, "open",
// "check for updates" and "quit", labelled by the application. The icon
// appears with the first labels.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int kToolTipLimit = 127;

    TrayIcon();
    ~TrayIcon() override;

    // Replaces the labels and shows or updates the icon.
    void setLabels(QMap<QString, QString> labels);
    const QMap<QString, QString>& labels() const { return labels_; }
    bool isShown() const { return shown_; }
    QString toolTip() const;
    // The menu as it would be shown now.
    QMenu& menu() { return menu_; }

signals:
    void openRequested();
    void updatesRequested();
    void quitRequested();

private:
    QString label(const QString& key, const QString& fallback) const;
    void rebuildMenu();

    QMap<QString, QString> labels_;
    QSystemTrayIcon icon_;
    QMenu menu_;
    bool shown_ = false;
};

}  // namespace qv
