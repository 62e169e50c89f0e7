#include "app/native/host_core_library.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <atomic>

#include "app/native/library_path.h"
#include "app/native/linux/library_probe.h"
#include "protocol/byte_order.h"

namespace qv {

Q_LOGGING_CATEGORY(lcHostCore, "qv.hostcore")

namespace {

// The library binding alive in this process; the entry points post to it.
std::atomic<HostCoreLibrary*> gReceiver{nullptr};

}  // namespace

HostCoreLibrary::HostCoreLibrary(QString path) : path_(std::move(path)) {
    gReceiver.store(this, std::memory_order_release);
}

HostCoreLibrary::~HostCoreLibrary() {
    handlers_ = {};
    udpHandler_ = nullptr;
    if (loaded_) {
        // The library's threads end here, so nothing is delivered after this.
        if (auto stop = reinterpret_cast<decltype(&qvhc_stop)>(resolve("qvhc_stop")))
            stop();
        if (auto close = reinterpret_cast<decltype(&qvhc_udp_close)>(resolve("qvhc_udp_close")))
            close();
    }
    HostCoreLibrary* self = this;
    gReceiver.compare_exchange_strong(self, nullptr);
    // Deliveries already posted are released now, with every slot empty.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool HostCoreLibrary::available() {
    if (attempted_)
        return loaded_;
    attempted_ = true;
    const QString path = path_.isEmpty() ? libraryPath(kFileName) : path_;
    library_.setFileName(path);
    const LibraryProbe probe = LibraryProbe::run(path);
    if (probe.outcome == LibraryProbe::Outcome::Crashed ||
        probe.outcome == LibraryProbe::Outcome::Hung) {
        const QString what = probe.outcome == LibraryProbe::Outcome::Crashed
                                 ? QStringLiteral("crashed while loading (%1)").arg(probe.detail)
                                 : QStringLiteral("did not finish loading");
        qCWarning(lcHostCore).noquote()
            << "the host core library" << path << what
            << "and is left unloaded; the picture and desktop services are off, "
               "pairing and the other services go on";
        return false;
    }
    if (!library_.load()) {
        qCWarning(lcHostCore) << "no host core library, the picture and desktop services are off:"
                              << library_.errorString();
        return false;
    }
    loaded_ = true;
    free_ = reinterpret_cast<decltype(&qvhc_free)>(resolve("qvhc_free"));
    qCInfo(lcHostCore) << "host core library loaded from" << library_.fileName();
    return true;
}

bool HostCoreLibrary::hasExport(const char* name) {
    return available() && resolve(name) != nullptr;
}

void* HostCoreLibrary::resolve(const char* name) {
    auto found = symbols_.find(name);
    if (found == symbols_.end())
        found = symbols_.emplace(name, reinterpret_cast<void*>(library_.resolve(name))).first;
    return found->second;
}

// ---- Entry points and dispatch ----------------------------------------------

void HostCoreLibrary::receiveEntry(std::int32_t kind, std::uint8_t* data, std::int32_t length) {
    HostCoreLibrary* core = gReceiver.load(std::memory_order_acquire);
    if (!core)
        return;  // no binding alive, so nobody could release it either
    QMetaObject::invokeMethod(
        core, [core, kind, data, length] { core->dispatchDelivery(kind, data, length); },
        Qt::QueuedConnection);
}

void HostCoreLibrary::udpReceiveEntry(std::int32_t, std::uint8_t* data, std::int32_t length) {
    HostCoreLibrary* core = gReceiver.load(std::memory_order_acquire);
    if (!core)
        return;
    QMetaObject::invokeMethod(
        core, [core, data, length] { core->dispatchDatagram(data, length); }, Qt::QueuedConnection);
}

SharedBytes HostCoreLibrary::adopt(std::uint8_t* data, std::int32_t length) const {
    const decltype(&qvhc_free) release = free_;
    std::shared_ptr<const void> owner(data, [release](const void* p) {
        if (release && p)
            release(const_cast<void*>(p));
    });
    const std::size_t size = data && length > 0 ? std::size_t(length) : 0;
    return SharedBytes(std::move(owner), ByteSpan(data, size));
}

void HostCoreLibrary::dispatchDelivery(std::int32_t kind, std::uint8_t* data, std::int32_t length) {
    const SharedBytes bytes = adopt(data, length);
    switch (kind) {
        case QVHC_KIND_VIDEO:
            if (handlers_.frame)
                handlers_.frame(bytes);
            return;
        case QVHC_KIND_CURSOR_SHAPE:
            if (handlers_.cursorShape)
                handlers_.cursorShape(bytes);
            return;
        case QVHC_KIND_CURSOR_POSITION:
            if (bytes.size() > 3 && handlers_.cursorPosition)
                handlers_.cursorPosition(readLittleEndian16(bytes.data()),
                                         readLittleEndian16(bytes.data() + 2));
            return;
        case QVHC_KIND_EVENT:
            if (asText(bytes.span()) == "windowClosed" && handlers_.windowClosed)
                handlers_.windowClosed();
            else if (asText(bytes.span()) == "captureLost" && handlers_.frame)
                qCWarning(lcHostCore) << "the picture source is lost (has the display server "
                                         "gone away?): viewers get no picture until it is back; "
                                         "pairing and the other services go on";
            return;
        default:
            // A newer library may deliver more kinds; the buffer is still released.
            if (unknownKindsLogged_.insert(kind).second)
                qCWarning(lcHostCore) << "ignoring deliveries of unknown kind" << kind;
            return;
    }
}

void HostCoreLibrary::dispatchDatagram(std::uint8_t* data, std::int32_t length) {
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

}  // namespace qv
