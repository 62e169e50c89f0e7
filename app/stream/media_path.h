#pragma once

#include <QHostAddress>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/stream/udp_port.h"
#include "app/stream/viewer.h"
#include "app/util/clock.h"
#include "protocol/frame_packetizer.h"
#include "protocol/media_cipher.h"
#include "protocol/media_datagram.h"

namespace qv {

class CaptureBinding;
class ViewerRegistry;
struct Viewer;

// Gets every encoded frame to every viewer: sealed over UDP, with parity, to a
// viewer whose UDP path is set up and alive, otherwise over its encrypted TCP
// connection, where a viewer that falls behind skips frames and then waits
// for a keyframe. What it keeps per viewer lives in the viewer's record.
class MediaPath {
public:
    static constexpr std::chrono::seconds kAlive{4};
    static constexpr std::chrono::seconds kKeyframeRequestSpacing{1};
    static constexpr std::size_t kMaxDatagram = 2048;
    static constexpr std::size_t kBulkBacklog = 2;

    // `core` may be null: no library, so no library port and no keyframe requests.
    MediaPath(CaptureBinding* core, ViewerRegistry& viewers, quint16 udpPort, const Clock& clock);
    ~MediaPath();

    // Opens the UDP endpoint: the library's port, else sockets of our own.
    // Without any port every frame goes over TCP.
    void open();
    void close();
    bool hasUdp() const { return !ports_.empty(); }

    // Offers the UDP path to a viewer that has none yet.
    void offer(Viewer& viewer);
    // The device heard our acknowledgement and wants frames over UDP.
    void confirm(Viewer& viewer);

    // One encoded frame for every viewer.
    void deliverFrame(const SharedBytes& frame);

    // A datagram from the network (any port).
    void receive(ByteSpan datagram, const QHostAddress& address, quint16 port, UdpPort& via);

    // The picture line for the diagnostics log; the counters start over.
    QString diagnostics(bool locked);

    // Counted since the last diagnostics line.
    struct Counters {
        int captured = 0;
        int udp = 0;
        int tcp = 0;
        int skipped = 0;
    };
    const Counters& counters() const { return counters_; }
    bool udpAlive(const Viewer& viewer) const;

private:
    bool alive(const UdpLink& link) const;
    void sendOverUdp(UdpLink& link, ByteSpan frame);
    void sendOverTcp(Viewer& viewer, const SharedBytes& frame, bool keyframe);
    void requestKeyframe();

    CaptureBinding* core_;
    ViewerRegistry& viewers_;
    quint16 udpPort_;
    const Clock& clock_;
    std::vector<std::unique_ptr<UdpPort>> ports_;
    std::optional<Clock::TimePoint> lastKeyframeRequest_;
    Counters counters_;
    Bytes sealed_;  // reused for every piece
};

}  // namespace qv
