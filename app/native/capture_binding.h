#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/native/host_core_library.h"
#include "protocol/json_util.h"

namespace qv {

struct CaptureRequest {
    int maxWidth = 0;
    int maxHeight = 0;
    int fps = 0;
    std::int64_t bitrate = 0;
    bool hevc = false;
};

// What a start actually opened.
struct CaptureOutputs {
    int width = 0;
    int height = 0;
    QString codec;     // "hevc" or "h264"
    int display = -1;  // display sessions only
    QString encoder;   // copied in the call that started the session
};

// Capture, encoding and the library's UDP endpoint. Every call returns its
// "no result" value without a library; a missing export fails that one call.
// Starts and stops take turns in the order they were asked for: a stop asked
// for while a start runs on its worker runs after it, never beside it.
class CaptureBinding {
public:
    static constexpr int kDisplaysCapacity = 8192;

    explicit CaptureBinding(HostCoreLibrary& library) : library_(library) {
        worker_.setMaxThreadCount(1);
    }

    // Both starts stop any capture first and install the handlers; nothing
    // when the library refused. The start export is resolved before anything
    // is stopped, so a library without it leaves the running capture alone.
    QCoro::Task<std::optional<CaptureOutputs>> start(CaptureRequest request, int display,
                                                     DeliveryHandlers handlers);
    QCoro::Task<std::optional<CaptureOutputs>> startWindow(std::int64_t window,
                                                           CaptureRequest request,
                                                           DeliveryHandlers handlers);
    QCoro::Task<> stop();
    // Empties the delivery slots at once: their owner is going away.
    void dropHandlers() { library_.setDeliveryHandlers({}); }
    void keyframe();
    void setBitrate(std::int64_t bitsPerSecond);
    std::vector<Json> displays();
    // One of the QVHC_SHARING_ values; free with a library that never asks.
    int sharingState();

    // The library's UDP endpoint.
    bool udpOpen(int port, UdpHandler handler);
    // `address` holds the raw 4 or 16 address bytes.
    void udpSend(ByteSpan address, int port, ByteSpan datagram);
    int udpQueued();
    void udpClose();

private:
    // Runs a resolved start export on a worker; it writes up to four outputs
    // (width, height, codec, display) and returns the library's result.
    using StartCall = std::function<std::int32_t(std::int32_t* outputs)>;
    QCoro::Task<std::optional<CaptureOutputs>> startCapture(DeliveryHandlers handlers,
                                                            StartCall call);
    // Waits for the previous start or stop; the returned promise ends this turn.
    QCoro::Task<std::unique_ptr<QPromise<void>>> takeTurn();
    QCoro::Task<> stopLibrary();

    HostCoreLibrary& library_;
    QFuture<void> lastTurn_ = QtFuture::makeReadyFuture();
    // Starts and stops run here, on a thread of their own: Qt's shared pool
    // can be filled by other work, and a stop must never wait behind it.
    QThreadPool worker_;
};

}  // namespace qv
