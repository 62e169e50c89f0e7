#include "app/media/host_core.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>
#include <array>
#include <atomic>
#include <new>

#include "app/media/library_path.h"
#include "protocol/byte_order.h"

namespace qv {

Q_LOGGING_CATEGORY(lcHostCore, "qv.hostcore")

namespace {

using Callback = void (*)(std::int32_t, std::uint8_t*, std::int32_t);
using StartFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int64_t,
                                 std::int32_t, std::int32_t, Callback, std::int32_t*, std::int32_t*,
                                 std::int32_t*, std::int32_t*);
using StartWindowFn = std::int32_t (*)(std::int64_t, std::int32_t, std::int32_t, std::int32_t,
                                       std::int64_t, std::int32_t, Callback, std::int32_t*,
                                       std::int32_t*, std::int32_t*);
using VoidFn = void (*)();
using IntFn = std::int32_t (*)();
using BufferFn = std::int32_t (*)(char*, std::int32_t);
using IconFn = std::int32_t (*)(const char*, std::uint8_t*, std::int32_t);
using TextFn = void (*)(const char*);
using WindowFn = void (*)(std::int64_t);
using WindowFitFn = void (*)(std::int64_t, std::int32_t, std::int32_t);
using MenuFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                std::int32_t, char*, std::int32_t);
using MenuPickFn = void (*)(std::int32_t, const std::int32_t*, std::int32_t);
using TextEditFn = void (*)(std::int32_t, std::int32_t, const char16_t*, std::int32_t, std::int32_t,
                            std::int32_t);
using UnlockFn = std::int32_t (*)(const char16_t*, std::int32_t);
using FlagFn = void (*)(std::int32_t);
using BitrateFn = void (*)(std::int64_t);
using NameFn = const char* (*)();
using PointerFn = void (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
using PairFn = void (*)(std::int32_t, std::int32_t);
using PenFn = void (*)(std::int32_t, std::int32_t, std::int32_t, double, std::int32_t, std::int32_t,
                       std::int32_t, std::int32_t, std::int32_t);
using TouchFn = void (*)(const std::int32_t*, std::int32_t, std::int32_t, std::int32_t);
using UdpOpenFn = std::int32_t (*)(std::int32_t, Callback);
using UdpSendFn = void (*)(const std::uint8_t*, std::int32_t, std::int32_t, const std::uint8_t*,
                           std::int32_t);
using FreeFn = void (*)(void*);

// The binding alive in this process; the entry points post to it.
std::atomic<HostCore*> gReceiver{nullptr};

HostCoreError missingExport(const char* name) {
    return HostCoreError(std::string("The host core library has no ") + name + ".");
}

Bytes allocateZeroed(std::size_t size) {
    try {
        return Bytes(size);
    } catch (const std::bad_alloc&) {
        throw HostCoreError("Could not allocate " + std::to_string(size) + " bytes.");
    }
}

// The bytes of a JSON result that the library wrote, when its result says so.
ByteSpan written(const Bytes& buffer, std::int32_t result) {
    return ByteSpan(buffer).first(std::size_t(result));
}

std::optional<std::vector<Json>> parseObjectArray(ByteSpan text) {
    std::optional<Json> parsed = parseJson(text);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    std::vector<Json> list;
    list.reserve(parsed->size());
    for (Json& element : *parsed) {
        if (!element.is_object())
            return std::nullopt;
        list.push_back(std::move(element));
    }
    return list;
}

CaptureOutputs toOutputs(const std::array<std::int32_t, 4>& out) {
    return CaptureOutputs{out[0], out[1],
                          out[2] == 1 ? QStringLiteral("hevc") : QStringLiteral("h264"), out[3]};
}

// Outputs of a start that returned 1, in order width, height, codec, display.
using StartResult = std::optional<std::array<std::int32_t, 4>>;

}  // namespace

// Exports called often enough that they are looked up once, at load.
struct HostCore::HotExports {
    PointerFn pointer = nullptr;
    PairFn scroll = nullptr;
    PairFn key = nullptr;
    PenFn pen = nullptr;
    TouchFn touch = nullptr;
    VoidFn keyframe = nullptr;
    BitrateFn setBitrate = nullptr;
    UdpSendFn udpSend = nullptr;
    IntFn udpQueued = nullptr;
    NameFn encoderName = nullptr;
    IntFn touchAvailable = nullptr;
    UdpOpenFn udpOpen = nullptr;
    VoidFn udpClose = nullptr;
    FreeFn free = nullptr;
};

HostCore::HostCore(QString path) : path_(std::move(path)) {
    gReceiver.store(this, std::memory_order_release);
}

HostCore::~HostCore() {
    handlers_ = {};
    udpHandler_ = nullptr;
    if (loaded_) {
        // The library's threads end here, so nothing is delivered after this.
        if (auto stop = reinterpret_cast<VoidFn>(library_.resolve("qvhc_stop")))
            stop();
        if (hot_->udpClose)
            hot_->udpClose();
    }
    HostCore* self = this;
    gReceiver.compare_exchange_strong(self, nullptr);
    // Deliveries already posted are released now, with every slot empty.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool HostCore::available() {
    if (attempted_)
        return loaded_;
    attempted_ = true;
    library_.setFileName(path_.isEmpty() ? libraryPath(kFileName) : path_);
    if (!library_.load()) {
        qCWarning(lcHostCore) << "no host core library, the picture and desktop services are off:"
                              << library_.errorString();
        return false;
    }
    auto resolve = [this](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library_.resolve(name));
    };
    hot_ = std::make_unique<HotExports>();
    resolve(hot_->pointer, "qvhc_pointer");
    resolve(hot_->scroll, "qvhc_scroll");
    resolve(hot_->key, "qvhc_key");
    resolve(hot_->pen, "qvhc_pen");
    resolve(hot_->touch, "qvhc_touch");
    resolve(hot_->keyframe, "qvhc_keyframe");
    resolve(hot_->setBitrate, "qvhc_set_bitrate");
    resolve(hot_->udpSend, "qvhc_udp_send");
    resolve(hot_->udpQueued, "qvhc_udp_queued");
    resolve(hot_->encoderName, "qvhc_encoder_name");
    resolve(hot_->touchAvailable, "qvhc_touch_available");
    resolve(hot_->udpOpen, "qvhc_udp_open");
    resolve(hot_->udpClose, "qvhc_udp_close");
    resolve(hot_->free, "qvhc_free");
    loaded_ = true;
    qCInfo(lcHostCore) << "host core library loaded from" << library_.fileName();
    return true;
}

bool HostCore::hasExport(const char* name) {
    return available() && library_.resolve(name) != nullptr;
}

template <typename Fn>
Fn HostCore::lookup(const char* name) {
    if (!available())
        return nullptr;
    auto fn = reinterpret_cast<Fn>(library_.resolve(name));
    if (!fn)
        throw missingExport(name);
    return fn;
}

template <typename Fn>
Fn HostCore::hot(Fn HotExports::*member, const char* name) {
    if (!available())
        return nullptr;
    if (!(hot_.get()->*member))
        throw missingExport(name);
    return hot_.get()->*member;
}

// ---- Entry points and dispatch ----------------------------------------------

void HostCore::receiveEntry(std::int32_t kind, std::uint8_t* data, std::int32_t length) {
    HostCore* core = gReceiver.load(std::memory_order_acquire);
    if (!core)
        return;  // no binding alive, so nobody could release it either
    QMetaObject::invokeMethod(
        core, [core, kind, data, length] { core->dispatchDelivery(kind, data, length); },
        Qt::QueuedConnection);
}

void HostCore::udpReceiveEntry(std::int32_t, std::uint8_t* data, std::int32_t length) {
    HostCore* core = gReceiver.load(std::memory_order_acquire);
    if (!core)
        return;
    QMetaObject::invokeMethod(
        core, [core, data, length] { core->dispatchDatagram(data, length); }, Qt::QueuedConnection);
}

SharedBytes HostCore::adopt(std::uint8_t* data, std::int32_t length) const {
    const FreeFn release = hot_ ? hot_->free : nullptr;
    std::shared_ptr<const void> owner(data, [release](const void* p) {
        if (release && p)
            release(const_cast<void*>(p));
    });
    const std::size_t size = data && length > 0 ? std::size_t(length) : 0;
    return SharedBytes(std::move(owner), ByteSpan(data, size));
}

void HostCore::dispatchDelivery(std::int32_t kind, std::uint8_t* data, std::int32_t length) {
    const SharedBytes bytes = adopt(data, length);
    switch (kind) {
        case 3:
            if (asText(bytes.span()) == "windowClosed" && handlers_.windowClosed)
                handlers_.windowClosed();
            return;
        case 2:
            if (bytes.size() > 3 && handlers_.cursorPosition)
                handlers_.cursorPosition(readLittleEndian16(bytes.data()),
                                         readLittleEndian16(bytes.data() + 2));
            return;
        case 0:
            if (handlers_.frame)
                handlers_.frame(bytes);
            return;
        default:
            if (handlers_.cursorShape)
                handlers_.cursorShape(bytes);
            return;
    }
}

void HostCore::dispatchDatagram(std::uint8_t* data, std::int32_t length) {
    constexpr std::size_t kHeader = 19;
    const SharedBytes bytes = adopt(data, length);
    if (bytes.size() < kHeader || !udpHandler_)
        return;
    QHostAddress address;
    if (bytes[0] == 4) {
        address.setAddress(loadBigEndian<std::uint32_t>(bytes.data() + 1));
    } else {
        Q_IPV6ADDR raw;
        std::copy_n(bytes.data() + 1, 16, raw.c);
        address.setAddress(raw);
    }
    const quint16 port = readLittleEndian16(bytes.data() + 17);
    udpHandler_(bytes.sub(kHeader, bytes.size() - kHeader), address, port);
}

// ---- Capture ------------------------------------------------------------------

QCoro::Task<std::optional<CaptureOutputs>> HostCore::start(CaptureRequest request, int display,
                                                           DeliveryHandlers handlers) {
    return startCapture(
        "qvhc_start", std::move(handlers), [request, display](void* fn, std::int32_t* out) {
            return reinterpret_cast<StartFn>(fn)(request.maxWidth, request.maxHeight, request.fps,
                                                 request.bitrate, request.hevc ? 1 : 0, display,
                                                 &HostCore::receiveEntry, &out[0], &out[1], &out[2],
                                                 &out[3]);
        });
}

QCoro::Task<std::optional<CaptureOutputs>> HostCore::startWindow(std::int64_t window,
                                                                 CaptureRequest request,
                                                                 DeliveryHandlers handlers) {
    return startCapture(
        "qvhc_start_window", std::move(handlers), [request, window](void* fn, std::int32_t* out) {
            out[3] = -1;  // a window has no display id
            return reinterpret_cast<StartWindowFn>(fn)(
                window, request.maxWidth, request.maxHeight, request.fps, request.bitrate,
                request.hevc ? 1 : 0, &HostCore::receiveEntry, &out[0], &out[1], &out[2]);
        });
}

QCoro::Task<std::optional<CaptureOutputs>> HostCore::startCapture(const char* name,
                                                                  DeliveryHandlers handlers,
                                                                  StartCall call) {
    co_await stop();
    handlers_ = std::move(handlers);
    if (!available())
        co_return std::nullopt;
    void* fn = lookup<void*>(name);
    QFuture<StartResult> worker = QtConcurrent::run([fn, call]() -> StartResult {
        std::array<std::int32_t, 4> out{};
        if (call(fn, out.data()) != 1)
            return std::nullopt;
        return out;
    });
    const StartResult result = co_await worker;
    if (!result)
        co_return std::nullopt;
    co_return toOutputs(*result);
}

QCoro::Task<> HostCore::stop() {
    handlers_ = {};
    const VoidFn fn = lookup<VoidFn>("qvhc_stop");
    if (!fn)
        co_return;
    QFuture<void> call = QtConcurrent::run([fn] { fn(); });
    co_await call;
}

void HostCore::keyframe() {
    if (auto fn = hot(&HotExports::keyframe, "qvhc_keyframe"))
        fn();
}

void HostCore::setBitrate(std::int64_t bitsPerSecond) {
    if (auto fn = hot(&HotExports::setBitrate, "qvhc_set_bitrate"))
        fn(bitsPerSecond);
}

QString HostCore::encoderName() {
    auto fn = hot(&HotExports::encoderName, "qvhc_encoder_name");
    const char* name = fn ? fn() : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

std::vector<Json> HostCore::displays() {
    const auto fn = lookup<BufferFn>("qvhc_displays");
    if (!fn)
        return {};
    Bytes buffer = allocateZeroed(kDisplaysCapacity);
    const std::int32_t n = fn(reinterpret_cast<char*>(buffer.data()), kDisplaysCapacity);
    if (n <= 0 || n >= kDisplaysCapacity)
        return {};
    return parseObjectArray(written(buffer, n)).value_or(std::vector<Json>{});
}

// ---- Apps, windows and menus ----------------------------------------------------

std::vector<Json> HostCore::readJsonList(const char* name) {
    const auto fn = lookup<BufferFn>(name);
    if (!fn)
        return {};
    std::int32_t capacity = kListCapacity;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Bytes buffer = allocateZeroed(std::size_t(capacity));
        const std::int32_t n = fn(reinterpret_cast<char*>(buffer.data()), capacity);
        if (n < capacity) {
            if (n <= 0)
                return {};
            return parseObjectArray(written(buffer, n)).value_or(std::vector<Json>{});
        }
        if (n == std::numeric_limits<std::int32_t>::max())
            return {};  // no buffer can be one byte larger
        capacity = n + 1;
    }
    return {};
}

std::vector<Json> HostCore::windows() {
    return readJsonList("qvhc_windows");
}

std::vector<Json> HostCore::apps() {
    return readJsonList("qvhc_apps");
}

std::optional<Bytes> HostCore::icon(const QString& bundle) {
    const auto fn = lookup<IconFn>("qvhc_icon");
    if (!fn)
        return std::nullopt;
    const QByteArray name = bundle.toUtf8();
    Bytes buffer = allocateZeroed(kIconCapacity);
    const std::int32_t n = fn(name.constData(), buffer.data(), kIconCapacity);
    if (n < 1 || n > kIconCapacity)
        return std::nullopt;
    buffer.resize(std::size_t(n));
    return buffer;
}

void HostCore::launch(const QString& launch) {
    if (const auto fn = lookup<TextFn>("qvhc_launch"))
        fn(launch.toUtf8().constData());
}

void HostCore::restoreWindow(std::int64_t window) {
    if (const auto fn = lookup<WindowFn>("qvhc_windows_restore"))
        fn(window);
}

void HostCore::fitWindow(std::int64_t window, int width, int height) {
    if (const auto fn = lookup<WindowFitFn>("qvhc_window_fit"))
        fn(window, width, height);
}

QCoro::Task<std::optional<QString>> HostCore::menu(int x, int y, int width, int height, int bar) {
    const auto fn = lookup<MenuFn>("qvhc_menu");
    if (!fn)
        co_return std::nullopt;
    Bytes buffer = allocateZeroed(kMenuCapacity);
    QFuture<std::optional<QString>> call =
        QtConcurrent::run([fn, x, y, width, height, bar,
                           buffer = std::move(buffer)]() mutable -> std::optional<QString> {
            const std::int32_t n =
                fn(x, y, width, height, bar, reinterpret_cast<char*>(buffer.data()), kMenuCapacity);
            if (n <= 0 || n > kMenuCapacity || !isValidUtf8(written(buffer, n)))
                return std::nullopt;
            return QString::fromUtf8(reinterpret_cast<const char*>(buffer.data()), n);
        });
    std::optional<QString> text = co_await call;
    co_return text;
}

void HostCore::menuPick(int id, std::span<const std::int32_t> path) {
    if (const auto fn = lookup<MenuPickFn>("qvhc_menu_pick"))
        fn(id, path.data(), std::int32_t(path.size()));
}

// ---- Text editing -----------------------------------------------------------------

std::optional<Json> HostCore::textState() {
    const auto fn = lookup<BufferFn>("qvhc_text_state");
    if (!fn)
        return std::nullopt;
    Bytes buffer = allocateZeroed(kTextStateCapacity);
    const std::int32_t n = fn(reinterpret_cast<char*>(buffer.data()), kTextStateCapacity);
    if (n <= 0 || n > kTextStateCapacity)
        return std::nullopt;
    return parseJsonObject(written(buffer, n));
}

void HostCore::textEdit(int a, int b, std::u16string_view text, int c, int d) {
    const auto fn = lookup<TextEditFn>("qvhc_text_edit");
    if (!fn)
        return;
    std::u16string terminated(text);  // the library reads up to a zero unit
    fn(a, b, terminated.c_str(), std::int32_t(text.size()), c, d);
}

// ---- Statistics and the lock screen ---------------------------------------------

QCoro::Task<std::optional<Json>> HostCore::machineStats() {
    const auto fn = lookup<BufferFn>("qvhc_machine_stats");
    if (!fn)
        co_return std::nullopt;
    Bytes buffer = allocateZeroed(kStatsCapacity);
    QFuture<std::optional<Json>> call =
        QtConcurrent::run([fn, buffer = std::move(buffer)]() mutable -> std::optional<Json> {
            const std::int32_t n = fn(reinterpret_cast<char*>(buffer.data()), kStatsCapacity);
            if (n <= 0 || n >= kStatsCapacity)
                return std::nullopt;
            return parseJsonObject(written(buffer, n));
        });
    std::optional<Json> stats = co_await call;
    co_return stats;
}

bool HostCore::sessionLocked() {
    const auto fn = lookup<IntFn>("qvhc_session_locked");
    return fn && fn() == 1;
}

int HostCore::unlock(std::u16string_view password) {
    if (password.empty())
        return 0;
    const auto fn = lookup<UnlockFn>("qvhc_unlock");
    if (!fn)
        return 0;
    std::u16string copy(password);
    // Wiped however the call ends.
    struct Wipe {
        std::u16string& text;
        ~Wipe() { std::fill(text.begin(), text.end(), u'\0'); }
    } wipe{copy};
    return fn(copy.data(), std::int32_t(copy.size()));
}

void HostCore::wake() {
    if (const auto fn = lookup<VoidFn>("qvhc_wake"))
        fn();
}

void HostCore::keepAwake(bool on) {
    if (const auto fn = lookup<FlagFn>("qvhc_keep_awake"))
        fn(on ? 1 : 0);
}

// ---- Input ------------------------------------------------------------------------

void HostCore::pointer(int x, int y, int buttons, int width, int height) {
    if (auto fn = hot(&HotExports::pointer, "qvhc_pointer"))
        fn(x, y, buttons, width, height);
}

void HostCore::scroll(int dx, int dy) {
    if (auto fn = hot(&HotExports::scroll, "qvhc_scroll"))
        fn(dx, dy);
}

void HostCore::key(int keyCode, bool down) {
    if (auto fn = hot(&HotExports::key, "qvhc_key"))
        fn(keyCode, down ? 1 : 0);
}

void HostCore::pen(int x, int y, int phase, double pressure, int tiltX, int tiltY, bool eraser,
                   int width, int height) {
    if (auto fn = hot(&HotExports::pen, "qvhc_pen"))
        fn(x, y, phase, pressure, tiltX, tiltY, eraser ? 1 : 0, width, height);
}

void HostCore::touch(std::span<const std::int32_t> contacts, int width, int height) {
    if (auto fn = hot(&HotExports::touch, "qvhc_touch"))
        fn(contacts.data(), std::int32_t(contacts.size() / 4), width, height);
}

bool HostCore::touchAvailable() {
    return available() && hot_->touchAvailable && hot_->touchAvailable() == 1;
}

// ---- UDP endpoint -------------------------------------------------------------------

bool HostCore::udpOpen(int port, UdpHandler handler) {
    auto fn = hot(&HotExports::udpOpen, "qvhc_udp_open");
    if (!fn)
        return false;
    udpHandler_ = std::move(handler);
    return fn(port, &HostCore::udpReceiveEntry) == 1;
}

void HostCore::udpSend(ByteSpan address, int port, ByteSpan datagram) {
    if (auto fn = hot(&HotExports::udpSend, "qvhc_udp_send"))
        fn(address.data(), std::int32_t(address.size()), port, datagram.data(),
           std::int32_t(datagram.size()));
}

int HostCore::udpQueued() {
    auto fn = hot(&HotExports::udpQueued, "qvhc_udp_queued");
    return fn ? fn() : 0;
}

void HostCore::udpClose() {
    udpHandler_ = nullptr;
    if (auto fn = hot(&HotExports::udpClose, "qvhc_udp_close"))
        fn();
}

}  // namespace qv
