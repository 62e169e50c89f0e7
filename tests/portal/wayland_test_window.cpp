// A full-screen window of one colour for the Wayland tests, a process of its
// own (run with QT_QPA_PLATFORM=wayland). Prints "shown" once it is on the
// screen, then one line per input event it receives:
//   press X Y BUTTON | release X Y BUTTON | wheel DY | key KEYSYM TEXT
// with positions in the window's own pixels.
//
//   qv_wayland_test_window '#RRGGBB' [windowed]
//
// "windowed" leaves the size to the compositor (a tiling one shares the
// screen out between such windows); Qt's -qwindowtitle names the window.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>
#include <QWheelEvent>
#include <cstdio>

namespace {

void say(const QString& line) {
    std::fputs((line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class ColourWindow : public QRasterWindow {
public:
    explicit ColourWindow(QColor colour) : colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), colour_);
        if (!shown_) {
            shown_ = true;
            // Once the compositor had a frame to show.
            QTimer::singleShot(300, [] { say("shown"); });
        }
    }
    void mousePressEvent(QMouseEvent* e) override { report("press", e); }
    void mouseReleaseEvent(QMouseEvent* e) override { report("release", e); }
    void wheelEvent(QWheelEvent* e) override { say(QString("wheel %1").arg(e->angleDelta().y())); }
    void keyPressEvent(QKeyEvent* e) override {
        say(QString("key %1 %2").arg(e->nativeVirtualKey()).arg(e->text()));
    }

private:
    void report(const char* what, QMouseEvent* e) {
        say(QString("%1 %2 %3 %4")
                .arg(what)
                .arg(int(e->position().x()))
                .arg(int(e->position().y()))
                .arg(int(e->button())));
    }

    QColor colour_;
    bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ColourWindow window(QColor(argc > 1 ? argv[1] : "#20c040"));
    if (argc > 2 && QString(argv[2]) == "windowed") {
        window.show();
    } else {
        window.showFullScreen();
    }
    return app.exec();
}
