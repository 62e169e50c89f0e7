// The same content on any desktop Qt can show a window on (X11 through xcb,
// Wayland natively), so the X11 and the Wayland capture paths can be
// measured against the same pictures: a full-screen window with a still
// background and, in "window" mode, a 640x480 panel with changing content
// that moves across it at RATE frames per second; "static" paints once.
// Prints "shown" once the first picture is up.
//
//   bench_qt_painter window|static [RATE]
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class Painter : public QRasterWindow {
public:
    Painter(bool moving, int rate) : moving_(moving) {
        if (moving_) {
            connect(&timer_, &QTimer::timeout, this, &Painter::step);
            timer_.start(1000 / rate);
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        // A desktop-like still background: bands of gentle colour.
        for (int y = 0; y < height(); y += 40) {
            p.fillRect(QRect(0, y, width(), 40), QColor(40 + y % 80, 60 + y % 50, 90));
        }
        if (moving_) {
            const QRect panel = panelAt(frame_);
            p.fillRect(panel, QColor(230, 230, 230));
            // Changing content: a column of lines whose colours move with the frame.
            for (int row = 0; row < panel.height(); row += 16) {
                p.fillRect(panel.x() + 8, panel.y() + row + 4, (frame_ * 7 + row * 3) % 600, 8,
                           QColor((frame_ * 5 + row) % 256, 80, 160));
            }
        }
        (void)event;
        if (!shown_) {
            shown_ = true;
            QTimer::singleShot(300, [] {
                std::puts("shown");
                std::fflush(stdout);
            });
        }
    }

private:
    QRect panelAt(int frame) const {
        const int spanX = std::max(1, width() - 640);
        const int spanY = std::max(1, height() - 480);
        const int x = (frame * 6) % (2 * spanX);
        const int y = (frame * 4) % (2 * spanY);
        return QRect(x < spanX ? x : 2 * spanX - x, y < spanY ? y : 2 * spanY - y, 640, 480);
    }
    void step() {
        const QRect before = panelAt(frame_);
        ++frame_;
        update(before.united(panelAt(frame_)));
    }

    bool moving_;
    QTimer timer_;
    int frame_ = 0;
    bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const bool moving = argc > 1 && std::strcmp(argv[1], "window") == 0;
    Painter painter(moving, argc > 2 ? std::max(1, std::atoi(argv[2])) : 60);
    // Without a window manager (a bare Xvfb) nobody makes the window full
    // screen: it asks for the screen's size itself.
    painter.setGeometry(QGuiApplication::primaryScreen()->geometry());
    painter.showFullScreen();
    return app.exec();
}
