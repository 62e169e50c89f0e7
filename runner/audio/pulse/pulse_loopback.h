#pragma once

#include <pulse/pulseaudio.h>

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace qv {

// Records what the PC plays: the monitor of PulseAudio's default sink (which
// PipeWire's pulse server answers too), as 32-bit float frames at the sink's
// own rate and channel count. Runs entirely on the thread that uses it; every
// wait for the server also ends as soon as `stop` is set from anywhere.
class PulseLoopback {
public:
    struct Format {
        int channels = 0;
        int rate = 0;
    };
    using Take = std::function<void(const float* samples, std::size_t frames)>;

    explicit PulseLoopback(const std::atomic<bool>& stop);
    ~PulseLoopback();
    PulseLoopback(const PulseLoopback&) = delete;
    PulseLoopback& operator=(const PulseLoopback&) = delete;

    // Connects and records the current default sink; false with the reason
    // when there is no sound server or no default sink.
    bool open(QString* error);
    const Format& format() const { return format_; }

    // Handles the server's events, then passes every recorded fragment to
    // `take` (null samples for a gap, to be heard as silence). False when the
    // connection to the server is lost.
    bool drain(const Take& take);

    // Whether the default sink changed since it was opened; open() again to follow it.
    bool defaultSinkChanged() const { return sinkChanged_; }

private:
    struct MainloopFree {
        void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
    };
    struct ContextRelease {
        void operator()(pa_context* c) const {
            pa_context_disconnect(c);
            pa_context_unref(c);
        }
    };
    struct StreamRelease {
        void operator()(pa_stream* s) const {
            pa_stream_disconnect(s);
            pa_stream_unref(s);
        }
    };

    bool connect(QString* error);
    bool record(QString* error);
    // Runs the loop until `done` holds, the connection fails, time runs out
    // or the owner stops.
    bool runUntil(const std::function<bool()>& done);
    // Waits for a request whose callback writes into the caller's frame.
    bool await(pa_operation* op, const std::function<bool()>& done);
    QString defaultSink();
    void watchServer();

    const std::atomic<bool>& stop_;
    std::unique_ptr<pa_mainloop, MainloopFree> mainloop_;
    std::unique_ptr<pa_context, ContextRelease> context_;
    std::unique_ptr<pa_stream, StreamRelease> stream_;
    Format format_;
    QString sink_;
    bool sinkChanged_ = false;
};

}  // namespace qv
