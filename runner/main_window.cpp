#include "runner/main_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace qv {

MainWindow::MainWindow() {
    setTitle(QStringLiteral("Quorlaven Host"));
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setResizeMode(QQuickView::SizeRootObjectToView);
    setColor(Qt::transparent);
    // The frame, title bar included, goes on the work area. Some window
    // managers place the content where the frame was asked for; the frame is
    // known once the window shows, and then it moves if it must.
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        setFramePosition(primary->availableGeometry().topLeft() + kOrigin);
    else
        setFramePosition(kOrigin);
    setMinimumWidth(kSize.width());
    setMaximumWidth(kSize.width());
    resize(kSize);
    setFixedHeight(kSize.height());
}

void MainWindow::showForward() {
    showNormal();
    raise();
    requestActivate();
}

void MainWindow::fitContent(double height) {
    const QMargins frame = frameMargins();
    const int frameHeight = frame.top() + frame.bottom();
    const QScreen* where = screen();
    const int wanted = static_cast<int>(std::floor(height + 0.5));
    const int available = where ? where->availableGeometry().height() - frameHeight : wanted;
    setFixedHeight(std::max(1, std::min(wanted, available)));
    // A taller window moves up as far as it must to stay on the work area.
    keepOnWorkArea();
}

bool MainWindow::keepOnWorkArea() {
    const QScreen* where = screen();
    const QMargins frame = frameMargins();
    if (!where || frame.isNull())
        return false;
    const QRect area = where->availableGeometry();
    const QRect outer = frameGeometry();
    QPoint to = outer.topLeft();
    to.setY(std::min(to.y(), area.bottom() + 1 - outer.height()));
    to.setY(std::max(to.y(), area.top()));
    to.setX(std::min(to.x(), area.right() + 1 - outer.width()));
    to.setX(std::max(to.x(), area.left()));
    if (to != outer.topLeft())
        setFramePosition(to);
    return true;
}

void MainWindow::setFixedHeight(int height) {
    setMinimumHeight(height);
    setMaximumHeight(height);
    resize(width(), height);
}

bool MainWindow::event(QEvent* event) {
    // The first time it shows with its frame known.
    if (event->type() == QEvent::Expose && !placed_ && isExposed())
        QTimer::singleShot(0, this, [this] { placed_ = keepOnWorkArea(); });
    if (event->type() == QEvent::Close) {
        event->ignore();
        hide();
        return true;
    }
    return QQuickView::event(event);
}

}  // namespace qv
