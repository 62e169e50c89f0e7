#include "runner/main_window.h"

#include <QScreen>
#include <cmath>

namespace qv {

MainWindow::MainWindow() {
    setTitle(QStringLiteral("Quorlaven Host"));
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setResizeMode(QQuickView::SizeRootObjectToView);
    setColor(Qt::transparent);
    setPosition(kOrigin);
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
