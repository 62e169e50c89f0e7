#include "runner/tray_icon.h"

#include <QIcon>

namespace qv {

TrayIcon::TrayIcon() {
    icon_.setIcon(QIcon(QStringLiteral(":/qv/runner/quorlaven-host.svg")));
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger)
                    emit openRequested();
            });
    rebuildMenu();
}

TrayIcon::~TrayIcon() {
    icon_.hide();
}

void TrayIcon::setLabels(QMap<QString, QString> labels) {
    labels_ = std::move(labels);
    rebuildMenu();
    icon_.setToolTip(toolTip());
    if (!shown_) {
        icon_.show();
        shown_ = true;
    }
}

QString TrayIcon::label(const QString& key, const QString& fallback) const {
    // Only a missing label falls back; an empty one stays empty.
    const auto found = labels_.find(key);
    return found == labels_.end() ? fallback : *found;
}

QString TrayIcon::toolTip() const {
    return (QStringLiteral("Quorlaven Host \u2014 ") + label(QStringLiteral("status"), {}))
        .left(kToolTipLimit);
}

void TrayIcon::rebuildMenu() {
    menu_.clear();
    menu_.addAction(label(QStringLiteral("status"), {}))->setEnabled(false);
    menu_.addSeparator();
    connect(menu_.addAction(label(QStringLiteral("open"), QStringLiteral("Open"))),
            &QAction::triggered, this, &TrayIcon::openRequested);
    connect(menu_.addAction(
                label(QStringLiteral("updates"), QStringLiteral("Check for Updates\u2026"))),
            &QAction::triggered, this, &TrayIcon::updatesRequested);
    menu_.addSeparator();
    connect(menu_.addAction(label(QStringLiteral("quit"), QStringLiteral("Quit"))),
            &QAction::triggered, this, &TrayIcon::quitRequested);
}

}  // namespace qv
