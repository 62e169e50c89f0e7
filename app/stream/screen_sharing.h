#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace qv {

// Whether the desktop is asking the person at the PC before it lets a device
// see the screen (its sharing dialog on Wayland), or was refused at the last
// ask. Read from the host core twice a second and told on each change, so
// the window and the terminal can say why a device still sees nothing.
class ScreenSharing : public QObject {
    Q_OBJECT
public:
    enum class State { Free, Asking, Refused };
    // One of the host core's QVHC_SHARING_ values.
    using Reader = std::function<int()>;

    explicit ScreenSharing(Reader read);

    State state() const { return state_; }
    // Reads the state now (the timer does it twice a second).
    void poll();

    static constexpr int kPollMs = 500;

signals:
    void changed();

private:
    Reader read_;
    QTimer timer_;
    State state_ = State::Free;
};

}  // namespace qv
