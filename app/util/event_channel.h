#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace qv {

inline constexpr char kAudioFramesChannel[] = "quorlaven/audio_capture/frames";

// A named stream of events from the runner to the application in one process.
// The application listens with a sink and cancels; the runner installs what
// happens on listen and cancel and sends events into the latest sink. A new
// listen replaces the previous sink.
class EventChannel {
public:
    using Sink = std::function<void(const QVariant& event)>;
    struct StreamHandler {
        std::function<void(Sink)> listen;
        std::function<void()> cancel;
    };

    explicit EventChannel(QString name) : name_(std::move(name)) {}
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    const QString& name() const { return name_; }

    // The runner's side; an empty handler unregisters it.
    void setStreamHandler(StreamHandler handler) { handler_ = std::move(handler); }

    // The application's side; false when nobody offers the stream yet.
    bool listen(Sink sink) const {
        if (!handler_.listen)
            return false;
        handler_.listen(std::move(sink));
        return true;
    }
    void cancel() const {
        if (handler_.cancel)
            handler_.cancel();
    }

private:
    QString name_;
    StreamHandler handler_;
};

}  // namespace qv
