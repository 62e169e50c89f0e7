#include "device/window/viewer_window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace qv::device {

namespace {

std::uint8_t buttonBits(Qt::MouseButtons buttons) {
    return std::uint8_t((buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::MiddleButton ? 2 : 0) |
                        (buttons & Qt::RightButton ? 4 : 0));
}

// Qt's wheel reports 120 per notch; the host takes 40 units per notch.
constexpr int kQtPerNotch = 120;
constexpr int kHostPerNotch = 40;

}  // namespace

ViewerWindow::ViewerWindow(Sender send) : send_(std::move(send)) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Quorlaven viewer"));
    resize(960, 540);
}

void ViewerWindow::setPicture(QImage picture) {
    picture_ = std::move(picture);
    update();
}

QRect ViewerWindow::fitted(QSize picture, QRect area) {
    if (picture.isEmpty() || area.isEmpty())
        return area;
    const QSize size = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.x() + (area.width() - size.width()) / 2,
                 area.y() + (area.height() - size.height()) / 2, size.width(), size.height());
}

QPoint ViewerWindow::toPicture(QPoint point, QRect target, QSize picture) {
    if (target.isEmpty() || picture.isEmpty())
        return {};
    const int x = int(std::int64_t(point.x() - target.x()) * picture.width() / target.width());
    const int y = int(std::int64_t(point.y() - target.y()) * picture.height() / target.height());
    return {std::clamp(x, 0, picture.width() - 1), std::clamp(y, 0, picture.height() - 1)};
}

void ViewerWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (picture_.isNull()) {
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Waiting for the picture..."));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fitted(picture_.size(), rect()), picture_);
}

void ViewerWindow::sendPointer(QPoint windowPoint, Qt::MouseButtons buttons) {
    if (picture_.isNull())
        return;
    const QPoint at = toPicture(windowPoint, fitted(picture_.size(), rect()), picture_.size());
    send_(cli::pointerMessage(at.x(), at.y(), buttonBits(buttons)));
}

void ViewerWindow::mousePressEvent(QMouseEvent* event) {
    sendPointer(event->position().toPoint(), event->buttons());
}

void ViewerWindow::mouseReleaseEvent(QMouseEvent* event) {
    sendPointer(event->position().toPoint(), event->buttons());
}

void ViewerWindow::mouseMoveEvent(QMouseEvent* event) {
    sendPointer(event->position().toPoint(), event->buttons());
}

void ViewerWindow::wheelEvent(QWheelEvent* event) {
    // Upward turns scroll the content up: negative host units.
    wheelRemainder_ -= event->angleDelta().y() * kHostPerNotch;
    const int dy = wheelRemainder_ / kQtPerNotch;
    wheelRemainder_ %= kQtPerNotch;
    const int dx = event->angleDelta().x() * kHostPerNotch / kQtPerNotch;
    if (dx != 0 || dy != 0)
        send_(cli::scrollMessage(-dx, dy));
}

void ViewerWindow::sendKey(QKeyEvent* event, bool down) {
    // On X11 Qt hands over the keysym itself, which is what the host takes.
    const quint32 keysym = event->nativeVirtualKey();
    if (keysym == 0 || event->isAutoRepeat())
        return;
    send_(cli::keyMessage(keysym, down));
}

void ViewerWindow::keyPressEvent(QKeyEvent* event) {
    sendKey(event, true);
}

void ViewerWindow::keyReleaseEvent(QKeyEvent* event) {
    sendKey(event, false);
}

}  // namespace qv::device
