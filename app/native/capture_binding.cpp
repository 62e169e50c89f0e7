#include "app/native/capture_binding.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <array>

#include "app/native/json_buffer.h"

namespace qv {

namespace {

// The outputs of a start that returned 1: width, height, codec, display, and
// the encoder's name copied before anyone can stop the session again.
struct Started {
    std::array<std::int32_t, 4> out{};
    std::string encoder;
};

CaptureOutputs toOutputs(const Started& started) {
    const auto& out = started.out;
    return CaptureOutputs{out[0], out[1],
                          out[2] == 1 ? QStringLiteral("hevc") : QStringLiteral("h264"), out[3],
                          QString::fromStdString(started.encoder)};
}

}  // namespace

QCoro::Task<std::optional<CaptureOutputs>> CaptureBinding::start(CaptureRequest request,
                                                                 int display,
                                                                 DeliveryHandlers handlers) {
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_start);
    return startCapture(std::move(handlers), [fn, request, display](std::int32_t* out) {
        return fn ? fn(request.maxWidth, request.maxHeight, request.fps, request.bitrate,
                       request.hevc ? 1 : 0, display, &HostCoreLibrary::receiveEntry, &out[0],
                       &out[1], &out[2], &out[3])
                  : 0;
    });
}

QCoro::Task<std::optional<CaptureOutputs>> CaptureBinding::startWindow(std::int64_t window,
                                                                       CaptureRequest request,
                                                                       DeliveryHandlers handlers) {
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_start_window);
    return startCapture(std::move(handlers), [fn, request, window](std::int32_t* out) {
        out[3] = -1;  // a window has no display id
        return fn ? fn(window, request.maxWidth, request.maxHeight, request.fps, request.bitrate,
                       request.hevc ? 1 : 0, &HostCoreLibrary::receiveEntry, &out[0], &out[1],
                       &out[2])
                  : 0;
    });
}

QCoro::Task<std::optional<CaptureOutputs>> CaptureBinding::startCapture(DeliveryHandlers handlers,
                                                                        StartCall call) {
    // The name only describes the encoder: a library without it still streams.
    const auto encoderName = library_.hasExport("qvhc_encoder_name")
                                 ? QVHC_EXPORT_OF(library_, qvhc_encoder_name)
                                 : nullptr;
    std::unique_ptr<QPromise<void>> turn = co_await takeTurn();
    co_await stopLibrary();
    library_.setDeliveryHandlers(std::move(handlers));
    if (!library_.available())
        co_return std::nullopt;
    QFuture<std::optional<Started>> worker =
        QtConcurrent::run(&worker_, [call, encoderName]() -> std::optional<Started> {
            Started started;
            if (call(started.out.data()) != 1)
                return std::nullopt;
            const char* name = encoderName ? encoderName() : nullptr;
            started.encoder = name ? name : "";
            return started;
        });
    const std::optional<Started> result = co_await worker;
    turn->finish();
    if (!result)
        co_return std::nullopt;
    co_return toOutputs(*result);
}

QCoro::Task<> CaptureBinding::stop() {
    // Nothing is delivered from now on, even before this stop's turn comes.
    library_.setDeliveryHandlers({});
    std::unique_ptr<QPromise<void>> turn = co_await takeTurn();
    co_await stopLibrary();
    turn->finish();
}

QCoro::Task<std::unique_ptr<QPromise<void>>> CaptureBinding::takeTurn() {
    auto turn = std::make_unique<QPromise<void>>();
    turn->start();
    QFuture<void> previous = std::exchange(lastTurn_, turn->future());
    co_await previous;
    // A promise that goes without finishing (its caller failed) still ends
    // the turn: QPromise cancels and finishes itself when destroyed.
    co_return turn;
}

QCoro::Task<> CaptureBinding::stopLibrary() {
    // A start that ran before this stop may have installed its receivers.
    library_.setDeliveryHandlers({});
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_stop);
    if (!fn)
        co_return;
    QFuture<void> call = QtConcurrent::run(&worker_, [fn] { fn(); });
    co_await call;
}

void CaptureBinding::keyframe() {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_keyframe))
        fn();
}

void CaptureBinding::setBitrate(std::int64_t bitsPerSecond) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_set_bitrate))
        fn(bitsPerSecond);
}

int CaptureBinding::sharingState() {
    if (!library_.hasExport("qvhc_sharing_state"))
        return QVHC_SHARING_FREE;
    return QVHC_EXPORT_OF(library_, qvhc_sharing_state)();
}

std::vector<Json> CaptureBinding::displays() {
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_displays);
    if (!fn)
        return {};
    Bytes buffer = allocateZeroed(kDisplaysCapacity);
    const std::int32_t n = fn(reinterpret_cast<char*>(buffer.data()), kDisplaysCapacity);
    if (n <= 0 || n >= kDisplaysCapacity)
        return {};
    return parseObjectArray(written(buffer, n)).value_or(std::vector<Json>{});
}

bool CaptureBinding::udpOpen(int port, UdpHandler handler) {
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_udp_open);
    if (!fn)
        return false;
    library_.setUdpHandler(std::move(handler));
    return fn(port, &HostCoreLibrary::udpReceiveEntry) == 1;
}

void CaptureBinding::udpSend(ByteSpan address, int port, ByteSpan datagram) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_udp_send))
        fn(address.data(), std::int32_t(address.size()), port, datagram.data(),
           std::int32_t(datagram.size()));
}

int CaptureBinding::udpQueued() {
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_udp_queued);
    return fn ? fn() : 0;
}

void CaptureBinding::udpClose() {
    library_.setUdpHandler(nullptr);
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_udp_close))
        fn();
}

}  // namespace qv
