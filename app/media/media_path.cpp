#include "app/media/media_path.h"

#include <QLoggingCategory>

#include "app/host/control_connection.h"
#include "app/media/host_core.h"
#include "protocol/base64.h"
#include "protocol/hashes.h"
#include "protocol/message_type.h"

namespace qv {

Q_LOGGING_CATEGORY(lcMedia, "qv.media")

MediaPath::UdpViewer::UdpViewer(ByteSpan key, Bytes token)
    : cipher(key, MediaSide::Host), token(std::move(token)) {}

MediaPath::MediaPath(HostCore* core, quint16 udpPort, const Clock& clock)
    : core_(core), udpPort_(udpPort), clock_(clock) {}

MediaPath::~MediaPath() {
    close();
}

void MediaPath::open() {
    if (!ports_.empty())
        return;
    auto receiver = [this](ByteSpan datagram, const QHostAddress& address, quint16 port,
                           UdpPort& via) { receive(datagram, address, port, via); };
    if (core_ && core_->available()) {
        try {
            if (auto port = LibraryUdpPort::open(*core_, udpPort_, receiver)) {
                ports_.push_back(std::move(port));
                return;
            }
        } catch (const HostCoreError& e) {
            qCInfo(lcMedia) << "the library has no UDP endpoint:" << e.what();
        }
    }
    // IPv4 first; without it there is no IPv6 attempt either.
    for (const QHostAddress& any :
         {QHostAddress(QHostAddress::AnyIPv4), QHostAddress(QHostAddress::AnyIPv6)}) {
        auto port = SocketUdpPort::open(any, udpPort_, clock_, receiver);
        if (!port) {
            if (ports_.empty())
                qCWarning(lcMedia) << "no UDP port" << udpPort_ << "- every frame goes over TCP";
            return;
        }
        ports_.push_back(std::move(port));
    }
}

void MediaPath::close() {
    udpViewers_.clear();
    awaitingKeyframe_.clear();
    ports_.clear();
}

void MediaPath::offer(ControlConnection& viewer) {
    if (ports_.empty() || udpViewerOf(viewer))
        return;
    const Bytes key = randomBytes(32);
    Bytes token = randomBytes(media::kTokenSize);
    const Json offer{
        {"port", udpPort_}, {"key", base64Encode(key)}, {"token", base64Encode(token)}};
    udpViewers_.emplace_back(&viewer, std::make_unique<UdpViewer>(key, std::move(token)));
    viewer.send(msg::kUdpOffer, asBytes(writeJson(offer)));
}

void MediaPath::confirm(ControlConnection& viewer) {
    UdpViewer* udp = udpViewerOf(viewer);
    if (!udp || !udp->lastHeard)
        return;
    udp->confirmed = true;
    if (core_)
        core_->keyframe();
}

void MediaPath::forget(const ControlConnection& viewer) {
    std::erase_if(udpViewers_, [&](const auto& entry) { return entry.first == &viewer; });
    awaitingKeyframe_.erase(&viewer);
}

MediaPath::UdpViewer* MediaPath::udpViewerOf(const ControlConnection& viewer) const {
    for (const auto& [connection, udp] : udpViewers_) {
        if (connection == &viewer)
            return udp.get();
    }
    return nullptr;
}

bool MediaPath::alive(const UdpViewer& viewer) const {
    return viewer.confirmed && viewer.via && viewer.lastHeard &&
           clock_.now() - *viewer.lastHeard < kAlive;
}

bool MediaPath::udpAlive(const ControlConnection& viewer) const {
    const UdpViewer* udp = udpViewerOf(viewer);
    return udp && alive(*udp);
}

// ---- Receiving ------------------------------------------------------------------

void MediaPath::receive(ByteSpan datagram, const QHostAddress& address, quint16 port,
                        UdpPort& via) {
    if (datagram.size() > kMaxDatagram)
        return;
    std::array<std::uint8_t, kMediaPlaintextMax> buffer;
    for (auto& [connection, viewer] : udpViewers_) {
        const std::span<std::uint8_t> plaintext = viewer->cipher.openInto(datagram, buffer);
        if (plaintext.empty())
            continue;
        // The first viewer whose key opens the datagram owns it.
        if (plaintext[0] == media::kHello) {
            if (!media::isHelloFor(plaintext, std::span<const std::uint8_t, media::kTokenSize>(
                                                  viewer->token.data(), media::kTokenSize))) {
                return;
            }
            const std::uint8_t ack[] = {media::kHelloAck};
            via.send(viewer->cipher.seal(ack), address, port);
        } else if (plaintext[0] == media::kKeepalive) {
            if (address != viewer->address || port != viewer->port)
                return;
        } else {
            return;
        }
        viewer->address = address;
        viewer->port = port;
        viewer->via = &via;
        viewer->lastHeard = clock_.now();
        return;
    }
}

// ---- Frames -----------------------------------------------------------------------

void MediaPath::deliverFrame(const SharedBytes& frame, const Viewers& viewers) {
    counters_.captured += 1;
    const bool keyframe = !frame.empty() && (frame[0] & 1) != 0;
    // A copy: a send may end a connection, and its viewer leaves the list.
    for (const auto& viewer : Viewers(viewers)) {
        UdpViewer* udp = udpViewerOf(*viewer);
        if (udp && alive(*udp)) {
            sendOverUdp(*udp, frame.span());
            counters_.udp += 1;
        } else {
            sendOverTcp(*viewer, frame, keyframe);
        }
    }
}

void MediaPath::sendOverUdp(UdpViewer& viewer, ByteSpan frame) {
    viewer.packetizer.packetize(frame, [&](ByteSpan header, ByteSpan data) {
        sealed_.resize(header.size() + data.size() + kMediaOverhead);
        viewer.cipher.sealInto(header, data, sealed_);
        viewer.via->send(sealed_, viewer.address, viewer.port);
    });
}

void MediaPath::sendOverTcp(ControlConnection& viewer, const SharedBytes& frame, bool keyframe) {
    if (viewer.bulkQueued() >= kBulkBacklog) {
        counters_.skipped += 1;
        awaitingKeyframe_.insert(&viewer);
        return;
    }
    if (awaitingKeyframe_.count(&viewer)) {
        if (!keyframe) {
            requestKeyframe();
            return;  // only a keyframe can follow the frames this viewer missed
        }
        awaitingKeyframe_.erase(&viewer);
    }
    counters_.tcp += 1;
    viewer.send(msg::kVideoPacket, frame);
}

void MediaPath::requestKeyframe() {
    const Clock::TimePoint now = clock_.now();
    if (lastKeyframeRequest_ && now - *lastKeyframeRequest_ <= kKeyframeRequestSpacing)
        return;
    lastKeyframeRequest_ = now;
    if (core_)
        core_->keyframe();
}

QString MediaPath::diagnostics(std::size_t viewers, bool locked) {
    QString line;
    if (viewers == 0) {
        line = QStringLiteral("picture: viewers 0");
    } else {
        int aliveCount = 0;
        for (const auto& entry : udpViewers_)
            aliveCount += alive(*entry.second) ? 1 : 0;
        int queued = 0, busy = 0;
        for (const auto& port : ports_) {
            queued += port->queued();
            busy += port->busy();
        }
        line = QStringLiteral(
                   "picture: captured %1, udp %2, tcp %3, skipped %4; viewers %5, "
                   "locked %6, udp alive %7/%8, udp queued %9, udp busy %10")
                   .arg(counters_.captured)
                   .arg(counters_.udp)
                   .arg(counters_.tcp)
                   .arg(counters_.skipped)
                   .arg(viewers)
                   .arg(locked ? "true" : "false")
                   .arg(aliveCount)
                   .arg(udpViewers_.size())
                   .arg(queued)
                   .arg(busy);
    }
    counters_ = {};
    for (const auto& port : ports_)
        port->resetBusy();
    return line;
}

}  // namespace qv
