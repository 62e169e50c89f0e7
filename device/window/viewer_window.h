#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>

#include "device/cli/input_actions.h"

namespace qv::device {

// A window that shows the host's picture scaled to fit (keeping its shape)
// and sends this window's mouse, wheel and keyboard to the host as a
// viewer's input, in the picture's own pixels.
class ViewerWindow : public QWidget {
public:
    using Sender = std::function<void(cli::InputMessage)>;

    explicit ViewerWindow(Sender send);

    // The newest picture, as packed RGB rows.
    void setPicture(QImage picture);

    // Where a point of the window lies in the picture, clamped to it; the
    // picture fills `target` of the window.
    static QPoint toPicture(QPoint windowPoint, QRect target, QSize picture);
    // The largest rectangle of the picture's shape centred in `area`.
    static QRect fitted(QSize picture, QRect area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void sendPointer(QPoint windowPoint, Qt::MouseButtons buttons);
    void sendKey(QKeyEvent* event, bool down);

    Sender send_;
    QImage picture_;
    int wheelRemainder_ = 0;
};

}  // namespace qv::device
