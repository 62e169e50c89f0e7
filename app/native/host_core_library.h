#pragma once

#include <QHostAddress>
#include <QLibrary>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "protocol/bytes.h"
#include "qv_hostcore.h"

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

// The loaded host core library: found by file name once, its exports looked
// up once and cached, typed by their declarations in qv_hostcore.h. Library
// threads deliver through two process-wide entry points that only post to
// this object's event loop; every handler runs there, in arrival order.
// Buffers the library hands over are wrapped without copying and released
// with qvhc_free when their last view lets go.
//
// One instance per process: the entry points route to the instance alive.
class HostCoreLibrary : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "libqv_hostcore.so";

    // `path` overrides where the library is looked for (tests).
    explicit HostCoreLibrary(QString path = {});
    ~HostCoreLibrary() override;

    // Loads the library on first use; false for the rest of the process when
    // it could not be loaded.
    bool available();
    // Whether the loaded library has this export.
    bool hasExport(const char* name);

    // The export, or null without a library; HostCoreError when the loaded
    // library lacks it. Use QVHC_EXPORT_OF so the type comes from the header.
    template <typename Fn>
    Fn require(const char* name) {
        if (!available())
            return nullptr;
        void* symbol = resolve(name);
        if (!symbol)
            throw HostCoreError(std::string("The host core library has no ") + name + ".");
        return reinterpret_cast<Fn>(symbol);
    }

    // Where deliveries of the running capture and of the UDP endpoint go.
    void setDeliveryHandlers(DeliveryHandlers handlers) { handlers_ = std::move(handlers); }
    void setUdpHandler(UdpHandler handler) { udpHandler_ = std::move(handler); }

    static void receiveEntry(std::int32_t kind, std::uint8_t* data, std::int32_t length);
    static void udpReceiveEntry(std::int32_t kind, std::uint8_t* data, std::int32_t length);

private:
    void* resolve(const char* name);
    void dispatchDelivery(std::int32_t kind, std::uint8_t* data, std::int32_t length);
    void dispatchDatagram(std::uint8_t* data, std::int32_t length);
    SharedBytes adopt(std::uint8_t* data, std::int32_t length) const;

    QString path_;
    QLibrary library_;
    bool attempted_ = false;
    bool loaded_ = false;
    std::unordered_map<std::string, void*> symbols_;
    decltype(&qvhc_free) free_ = nullptr;
    DeliveryHandlers handlers_;
    UdpHandler udpHandler_;
    std::set<std::int32_t> unknownKindsLogged_;
};

}  // namespace qv

// The export `name` of `library`, with its type taken from qv_hostcore.h.
#define QVHC_EXPORT_OF(library, name) (library).require<decltype(&name)>(#name)
