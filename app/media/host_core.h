#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QLibrary>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/json_util.h"

namespace qv {

// A call into the host core that could not be made: an export the loaded
// library lacks, or a buffer that could not be allocated. It aborts the one
// operation being handled.
class HostCoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Receivers of what a running capture delivers. An empty slot drops the
// delivery (its buffer is still released).
struct DeliveryHandlers {
    std::function<void(SharedBytes)> frame;        // encoded video, library layout
    std::function<void(SharedBytes)> cursorShape;  // cursor image, library layout
    std::function<void(int x, int y)> cursorPosition;
    std::function<void()> windowClosed;
};

// Receives each datagram of the library's UDP endpoint with its sender.
using UdpHandler =
    std::function<void(SharedBytes datagram, const QHostAddress& address, quint16 port)>;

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
};

// The application's only way into the host core library. The library is
// loaded by file name at first use, once; without it the host still pairs and
// serves information, and every call here returns its "no result" value.
// Library threads deliver through two process-wide entry points that only
// post to this object's event loop; every handler runs there, in arrival
// order. Buffers the library hands over are wrapped without copying and
// released with qvhc_free when their last view lets go.
//
// One instance per process: the entry points route to the instance alive.
class HostCore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "libqv_hostcore.so";
    static constexpr int kDisplaysCapacity = 8192;
    static constexpr int kListCapacity = 65536;
    static constexpr int kIconCapacity = 262144;
    static constexpr int kMenuCapacity = 1048576;
    static constexpr int kTextStateCapacity = 524288;
    static constexpr int kStatsCapacity = 65536;

    // `path` overrides where the library is looked for (tests).
    explicit HostCore(QString path = {});
    ~HostCore() override;

    // Loads the library on first use; false for the rest of the process when
    // it could not be loaded.
    bool available();
    // Whether the loaded library has this export.
    bool hasExport(const char* name);

    // Capture. Both starts stop any capture first and install the handlers;
    // nothing when the library refused.
    QCoro::Task<std::optional<CaptureOutputs>> start(CaptureRequest request, int display,
                                                     DeliveryHandlers handlers);
    QCoro::Task<std::optional<CaptureOutputs>> startWindow(std::int64_t window,
                                                           CaptureRequest request,
                                                           DeliveryHandlers handlers);
    QCoro::Task<> stop();
    // Empties the delivery slots at once: their owner is going away.
    void dropHandlers() { handlers_ = {}; }
    void keyframe();
    void setBitrate(std::int64_t bitsPerSecond);
    QString encoderName();
    std::vector<Json> displays();

    // Apps, windows and menus.
    std::vector<Json> windows();
    std::vector<Json> apps();
    std::optional<Bytes> icon(const QString& bundle);
    void launch(const QString& launch);
    void restoreWindow(std::int64_t window);
    void fitWindow(std::int64_t window, int width, int height);
    QCoro::Task<std::optional<QString>> menu(int x, int y, int width, int height, int bar);
    void menuPick(int id, std::span<const std::int32_t> path);

    // Text editing.
    std::optional<Json> textState();
    // -1 stands for an absent value in the four integers.
    void textEdit(int a, int b, std::u16string_view text, int c, int d);

    // Statistics and the lock screen.
    QCoro::Task<std::optional<Json>> machineStats();
    bool sessionLocked();
    // 0 without a call for an empty text; the copy handed over is wiped.
    int unlock(std::u16string_view password);
    void wake();
    void keepAwake(bool on);

    // Input.
    void pointer(int x, int y, int buttons, int width, int height);
    void scroll(int dx, int dy);
    void key(int keyCode, bool down);
    void pen(int x, int y, int phase, double pressure, int tiltX, int tiltY, bool eraser, int width,
             int height);
    // Contacts in groups of four: id, phase, x, y.
    void touch(std::span<const std::int32_t> contacts, int width, int height);
    bool touchAvailable();

    // The library's UDP endpoint.
    bool udpOpen(int port, UdpHandler handler);
    // `address` holds the raw 4 or 16 address bytes.
    void udpSend(ByteSpan address, int port, ByteSpan datagram);
    int udpQueued();
    void udpClose();

private:
    struct HotExports;

    static void receiveEntry(std::int32_t kind, std::uint8_t* data, std::int32_t length);
    static void udpReceiveEntry(std::int32_t kind, std::uint8_t* data, std::int32_t length);
    void dispatchDelivery(std::int32_t kind, std::uint8_t* data, std::int32_t length);
    void dispatchDatagram(std::uint8_t* data, std::int32_t length);
    SharedBytes adopt(std::uint8_t* data, std::int32_t length) const;

    // Per-call lookup: nothing without a library, an error for a missing export.
    template <typename Fn>
    Fn lookup(const char* name);
    // Cached lookup, with the same rules.
    template <typename Fn>
    Fn hot(Fn HotExports::*member, const char* name);

    std::vector<Json> readJsonList(const char* name);
    // Runs one of the two start exports on a worker; it writes up to four
    // outputs (width, height, codec, display) and returns the library's result.
    using StartCall = std::function<std::int32_t(void* fn, std::int32_t* outputs)>;
    QCoro::Task<std::optional<CaptureOutputs>> startCapture(const char* name,
                                                            DeliveryHandlers handlers,
                                                            StartCall call);

    QString path_;
    QLibrary library_;
    bool attempted_ = false;
    bool loaded_ = false;
    std::unique_ptr<HotExports> hot_;
    DeliveryHandlers handlers_;
    UdpHandler udpHandler_;
};

}  // namespace qv
