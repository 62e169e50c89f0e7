#pragma once

#include <QQuickView>

namespace qv {

// The program's one window: narrow, not resizable by the user, its height
// fitted to the content. Closing it only hides it; the host keeps running.
class MainWindow : public QQuickView {
    Q_OBJECT
public:
    static constexpr QPoint kOrigin{10, 10};
    static constexpr QSize kSize{440, 640};

    MainWindow();

    // Shows the window, restored and in front.
    void showForward();
    // Makes the content area `height` logical pixels tall, as far as the
    // work area of the window's screen allows.
    void fitContent(double height);

protected:
    bool event(QEvent* event) override;

private:
    void setFixedHeight(int height);
    // Moves the window, frame and title bar included, onto the work area of
    // its screen where any of it lies outside; false while the frame is unknown.
    bool keepOnWorkArea();

    bool placed_ = false;
};

}  // namespace qv
