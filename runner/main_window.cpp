#include "runner/main_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace qv {

MainWindow::MainWindow() {
    setTitle(QStringLiteral("Quorlaven Host"));
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setResizeMode(QQuickView::SizeRootObjectToView);
    setColor(Qt::transparent);
    // The frame, title bar included, goes on the work area: a position for
    // the content alone puts the title bar above the screen's top under
    // window managers that keep the content where it was asked for.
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
    if (where) {
        const QRect area = where->availableGeometry();
        const int top = framePosition().y();
        const int overhang = top + QWindow::height() + frameHeight - (area.bottom() + 1);
        if (overhang > 0)
            setFramePosition(QPoint(framePosition().x(), std::max(area.top(), top - overhang)));
    }
}

void MainWindow::setFixedHeight(int height) {
    setMinimumHeight(height);
    setMaximumHeight(height);
    resize(width(), height);
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::Close) {
        event->ignore();
        hide();
        return true;
    }
    return QQuickView::event(event);
}

}  // namespace qv
