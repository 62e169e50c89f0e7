#include "app/stream/media_path.h"

#include <QLoggingCategory>

#include "app/connection/control_connection.h"
#include "app/native/capture_binding.h"
#include "app/stream/library_udp_port.h"
#include "app/stream/linux/socket_udp_port.h"
#include "app/stream/viewer_registry.h"
#include "protocol/base64.h"
#include "protocol/hashes.h"
#include "protocol/message_type.h"

namespace qv {

Q_LOGGING_CATEGORY(lcMedia, "qv.media")

MediaPath::MediaPath(CaptureBinding* core, ViewerRegistry& viewers, quint16 udpPort,
                     const Clock& clock)
    : core_(core), viewers_(viewers), udpPort_(udpPort), clock_(clock) {}

MediaPath::~MediaPath() {
    close();
}

void MediaPath::open() {
    if (!ports_.empty())
        return;
    auto receiver = [this](ByteSpan datagram, const QHostAddress& address, quint16 port,
                           UdpPort& via) { receive(datagram, address, port, via); };
    if (core_) {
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
    for (const auto& viewer : viewers_.all()) {
        viewer->udp.reset();
        viewer->awaitingKeyframe = false;
    }
    ports_.clear();
}

void MediaPath::offer(Viewer& viewer) {
    if (ports_.empty() || viewer.udp)
        return;
    const Bytes key = randomBytes(32);
    Bytes token = randomBytes(media::kTokenSize);
    const Json offer{
        {"port", udpPort_}, {"key", base64Encode(key)}, {"token", base64Encode(token)}};
    viewer.udp = std::make_unique<UdpLink>(key, std::move(token));
    viewer.connection->send(msg::kUdpOffer, asBytes(writeJson(offer)));
}

void MediaPath::confirm(Viewer& viewer) {
    if (!viewer.udp || !viewer.udp->lastHeard)
        return;
    viewer.udp->confirmed = true;
    if (core_)
        core_->keyframe();
}

bool MediaPath::alive(const UdpLink& link) const {
    return link.confirmed && link.via && link.lastHeard && clock_.now() - *link.lastHeard < kAlive;
}

bool MediaPath::udpAlive(const Viewer& viewer) const {
    return viewer.udp && alive(*viewer.udp);
}

// ---- Receiving ------------------------------------------------------------------

void MediaPath::receive(ByteSpan datagram, const QHostAddress& address, quint16 port,
                        UdpPort& via) {
    if (datagram.size() > kMaxDatagram)
        return;
    std::array<std::uint8_t, kMediaPlaintextMax> buffer;
    // Tried in the order the viewers joined.
    for (const auto& record : viewers_.all()) {
        UdpLink* viewer = record->udp.get();
        if (!viewer)
            continue;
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

void MediaPath::deliverFrame(const SharedBytes& frame) {
    counters_.captured += 1;
    const bool keyframe = !frame.empty() && (frame[0] & 1) != 0;
    for (const auto& viewer : viewers_.snapshot()) {
        if (viewer->udp && alive(*viewer->udp)) {
            sendOverUdp(*viewer->udp, frame.span());
            counters_.udp += 1;
        } else {
            sendOverTcp(*viewer, frame, keyframe);
        }
    }
}

void MediaPath::sendOverUdp(UdpLink& link, ByteSpan frame) {
    link.packetizer.packetize(frame, [&](ByteSpan header, ByteSpan data) {
        sealed_.resize(header.size() + data.size() + kMediaOverhead);
        link.cipher.sealInto(header, data, sealed_);
        link.via->send(sealed_, link.address, link.port);
    });
}

void MediaPath::sendOverTcp(Viewer& viewer, const SharedBytes& frame, bool keyframe) {
    ControlConnection& connection = *viewer.connection;
    if (connection.bulkQueued() >= kBulkBacklog) {
        counters_.skipped += 1;
        viewer.awaitingKeyframe = true;
        return;
    }
    if (viewer.awaitingKeyframe) {
        if (!keyframe) {
            requestKeyframe();
            return;  // only a keyframe can follow the frames this viewer missed
        }
        viewer.awaitingKeyframe = false;
    }
    counters_.tcp += 1;
    connection.send(msg::kVideoPacket, frame);
}

void MediaPath::requestKeyframe() {
    const Clock::TimePoint now = clock_.now();
    if (lastKeyframeRequest_ && now - *lastKeyframeRequest_ <= kKeyframeRequestSpacing)
        return;
    lastKeyframeRequest_ = now;
    if (core_)
        core_->keyframe();
}

QString MediaPath::diagnostics(bool locked) {
    QString line;
    const std::size_t viewers = viewers_.size();
    if (viewers == 0) {
        line = QStringLiteral("picture: viewers 0");
    } else {
        int aliveCount = 0;
        int offered = 0;
        for (const auto& viewer : viewers_.all()) {
            offered += viewer->udp ? 1 : 0;
            aliveCount += udpAlive(*viewer) ? 1 : 0;
        }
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
                   .arg(offered)
                   .arg(queued)
                   .arg(busy);
    }
    counters_ = {};
    for (const auto& port : ports_)
        port->resetBusy();
    return line;
}

}  // namespace qv
