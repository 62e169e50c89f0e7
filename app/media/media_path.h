#pragma once

#include <QHostAddress>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/media/udp_port.h"
#include "app/util/clock.h"
#include "protocol/frame_packetizer.h"
#include "protocol/media_cipher.h"
#include "protocol/media_datagram.h"

namespace qv {

class ControlConnection;
class HostCore;

// Gets every encoded frame to every viewer: sealed over UDP, with parity, to a
// viewer whose UDP path is set up and alive, otherwise over its encrypted TCP
// connection, where a viewer that falls behind skips frames and then waits
// for a keyframe.
class MediaPath {
public:
    using Viewers = std::vector<std::shared_ptr<ControlConnection>>;

    static constexpr std::chrono::seconds kAlive{4};
    static constexpr std::chrono::seconds kKeyframeRequestSpacing{1};
    static constexpr std::size_t kMaxDatagram = 2048;
    static constexpr std::size_t kBulkBacklog = 2;

    // `core` may be null: no library, so no library port and no keyframe requests.
    MediaPath(HostCore* core, quint16 udpPort, const Clock& clock);
    ~MediaPath();

    // Opens the UDP endpoint: the library's port, else sockets of our own.
    // Without any port every frame goes over TCP.
    void open();
    void close();
    bool hasUdp() const { return !ports_.empty(); }

    // Offers the UDP path to a viewer that has none yet.
    void offer(ControlConnection& viewer);
    // The device heard our acknowledgement and wants frames over UDP.
    void confirm(ControlConnection& viewer);
    // The viewer left: its UDP record and keyframe wait go.
    void forget(const ControlConnection& viewer);

    void deliverFrame(const SharedBytes& frame, const Viewers& viewers);

    // A datagram from the network (any port).
    void receive(ByteSpan datagram, const QHostAddress& address, quint16 port, UdpPort& via);

    // The picture line for the diagnostics log; the counters start over.
    QString diagnostics(std::size_t viewers, bool locked);

    // Counted since the last diagnostics line.
    struct Counters {
        int captured = 0;
        int udp = 0;
        int tcp = 0;
        int skipped = 0;
    };
    const Counters& counters() const { return counters_; }
    bool awaitingKeyframe(const ControlConnection& viewer) const {
        return awaitingKeyframe_.count(&viewer) != 0;
    }
    bool udpAlive(const ControlConnection& viewer) const;

private:
    struct UdpViewer {
        UdpViewer(ByteSpan key, Bytes token);
        MediaCipher cipher;
        FramePacketizer packetizer;
        Bytes token;
        QHostAddress address;
        quint16 port = 0;
        UdpPort* via = nullptr;
        std::optional<Clock::TimePoint> lastHeard;
        bool confirmed = false;
    };

    bool alive(const UdpViewer& viewer) const;
    void sendOverUdp(UdpViewer& viewer, ByteSpan frame);
    void sendOverTcp(ControlConnection& viewer, const SharedBytes& frame, bool keyframe);
    void requestKeyframe();
    UdpViewer* udpViewerOf(const ControlConnection& viewer) const;

    HostCore* core_;
    quint16 udpPort_;
    const Clock& clock_;
    std::vector<std::unique_ptr<UdpPort>> ports_;
    // In the order the viewers were offered UDP: a datagram is tried in that order.
    std::vector<std::pair<const ControlConnection*, std::unique_ptr<UdpViewer>>> udpViewers_;
    std::set<const ControlConnection*> awaitingKeyframe_;
    std::optional<Clock::TimePoint> lastKeyframeRequest_;
    Counters counters_;
    Bytes sealed_;  // reused for every piece
};

}  // namespace qv
