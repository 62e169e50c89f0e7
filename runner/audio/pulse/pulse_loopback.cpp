#include "runner/audio/pulse/pulse_loopback.h"

#include <chrono>
#include <thread>

namespace qv {
namespace {

constexpr auto kConnectLimit = std::chrono::seconds(5);

struct SinkInfo {
    bool done = false;
    bool found = false;
    pa_sample_spec format{};
    QString monitor;
};

}  // namespace

PulseLoopback::PulseLoopback(const std::atomic<bool>& stop)
    : stop_(stop), mainloop_(pa_mainloop_new()) {}

PulseLoopback::~PulseLoopback() {
    // The stream and the context go before the loop they live on.
    stream_.reset();
    context_.reset();
}

bool PulseLoopback::runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
    while (!done()) {
        if (stop_ || pa_context_get_state(context_.get()) == PA_CONTEXT_FAILED ||
            pa_context_get_state(context_.get()) == PA_CONTEXT_TERMINATED ||
            std::chrono::steady_clock::now() > deadline)
            return false;
        if (pa_mainloop_iterate(mainloop_.get(), 0, nullptr) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool PulseLoopback::await(pa_operation* op, const std::function<bool()>& done) {
    if (!op)
        return false;
    const bool answered = runUntil(done);
    // A reply that comes after the wait gave up would write into a frame that
    // is gone: cancelling keeps its callback from ever running.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return answered;
}

bool PulseLoopback::connect(QString* error) {
    context_.reset(pa_context_new(pa_mainloop_get_api(mainloop_.get()), "Quorlaven Host"));
    if (!context_ ||
        pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = QStringLiteral("no sound server answers");
        return false;
    }
    if (!runUntil([this] { return pa_context_get_state(context_.get()) == PA_CONTEXT_READY; })) {
        *error = QStringLiteral("no sound server answers");
        return false;
    }
    watchServer();
    return true;
}

QString PulseLoopback::defaultSink() {
    struct Query {
        bool done = false;
        QString name;
    } query;
    pa_operation* op = pa_context_get_server_info(
        context_.get(),
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* q = static_cast<Query*>(data);
            if (info && info->default_sink_name)
                q->name = QString::fromUtf8(info->default_sink_name);
            q->done = true;
        },
        &query);
    await(op, [&] { return query.done; });
    return query.name;
}

void PulseLoopback::watchServer() {
    // A change of the server's defaults: the sound may now go elsewhere.
    pa_context_set_subscribe_callback(
        context_.get(),
        [](pa_context*, pa_subscription_event_type_t type, uint32_t, void* data) {
            if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
                static_cast<PulseLoopback*>(data)->sinkChanged_ = true;
        },
        this);
    if (pa_operation* op =
            pa_context_subscribe(context_.get(), PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
        pa_operation_unref(op);
}

bool PulseLoopback::record(QString* error) {
    sink_ = defaultSink();
    if (sink_.isEmpty()) {
        *error = QStringLiteral("there is no default output device");
        return false;
    }
    SinkInfo info;
    const QByteArray name = sink_.toUtf8();
    pa_operation* op = pa_context_get_sink_info_by_name(
        context_.get(), name.constData(),
        [](pa_context*, const pa_sink_info* sink, int eol, void* data) {
            auto* i = static_cast<SinkInfo*>(data);
            if (eol) {
                i->done = true;
                return;
            }
            if (sink) {
                i->found = true;
                i->format = sink->sample_spec;
                i->monitor = QString::fromUtf8(sink->monitor_source_name);
            }
        },
        &info);
    await(op, [&] { return info.done; });
    if (!info.found || info.monitor.isEmpty() || !pa_sample_spec_valid(&info.format)) {
        *error = QStringLiteral("the default output device cannot be recorded");
        return false;
    }

    pa_sample_spec recorded{PA_SAMPLE_FLOAT32LE, info.format.rate, info.format.channels};
    stream_.reset(pa_stream_new(context_.get(), "What the PC plays", &recorded, nullptr));
    if (!stream_) {
        *error = QStringLiteral("the default output device cannot be recorded");
        return false;
    }
    // Fragments of about 10 ms keep the delay short.
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10'000, &recorded));
    const QByteArray monitor = info.monitor.toUtf8();
    if (pa_stream_connect_record(stream_.get(), monitor.constData(), &buffer,
                                 PA_STREAM_ADJUST_LATENCY) < 0 ||
        !runUntil([this] { return pa_stream_get_state(stream_.get()) == PA_STREAM_READY; })) {
        stream_.reset();
        *error = QStringLiteral("the default output device cannot be recorded");
        return false;
    }
    format_ = {static_cast<int>(recorded.channels), static_cast<int>(recorded.rate)};
    sinkChanged_ = false;
    return true;
}

bool PulseLoopback::open(QString* error) {
    stream_.reset();
    if (!context_ && !connect(error))
        return false;
    return record(error);
}

bool PulseLoopback::drain(const Take& take) {
    while (pa_mainloop_iterate(mainloop_.get(), 0, nullptr) > 0) {
    }
    if (pa_context_get_state(context_.get()) != PA_CONTEXT_READY || !stream_ ||
        pa_stream_get_state(stream_.get()) != PA_STREAM_READY)
        return false;
    // A server change is only a change of sink when the default sink differs.
    if (sinkChanged_)
        sinkChanged_ = defaultSink() != sink_;
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(format_.channels);
    while (pa_stream_readable_size(stream_.get()) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream_.get(), &data, &bytes) < 0)
            break;  // the next poll tries again
        if (bytes == 0)
            break;
        take(static_cast<const float*>(data), bytes / frameBytes);
        pa_stream_drop(stream_.get());
    }
    return true;
}

}  // namespace qv
