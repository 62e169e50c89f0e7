#include "device/media_receiver.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "protocol/base64.h"
#include "protocol/json_util.h"

namespace qv::device {

namespace {

// A keyframe arrives as a burst of pieces; a buffer this size keeps the kernel
// from dropping the tail of one while we decode the previous frame. The kernel
// may grant less.
constexpr int kReceiveBuffer = 4 * 1024 * 1024;

std::optional<Bytes> base64Member(const Json& object, const char* name, std::size_t size) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    std::optional<Bytes> bytes = base64Decode(it->get<std::string>());
    if (!bytes || bytes->size() != size)
        return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<UdpOffer> UdpOffer::parse(ByteSpan json) {
    const std::optional<Json> object = parseJsonObject(json);
    if (!object)
        return std::nullopt;
    const auto port = object->find("port");
    if (port == object->end() || !port->is_number_integer() || port->get<std::int64_t>() < 1 ||
        port->get<std::int64_t>() > 65535)
        return std::nullopt;
    std::optional<Bytes> key = base64Member(*object, "key", 32);
    std::optional<Bytes> token = base64Member(*object, "token", media::kTokenSize);
    if (!key || !token)
        return std::nullopt;
    UdpOffer offer;
    offer.port = static_cast<std::uint16_t>(port->get<std::int64_t>());
    offer.key = std::move(*key);
    std::copy(token->begin(), token->end(), offer.token.begin());
    return offer;
}

MediaReceiver::MediaReceiver(const UdpOffer& offer, const SocketAddress& hostAddress)
    : host_(hostAddress.withPort(offer.port)),
      cipher_(offer.key, MediaSide::Device),
      token_(offer.token) {
    fd_.reset(::socket(host_.family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd_.valid())
        throw std::runtime_error(std::string("UDP socket: ") + std::strerror(errno));
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
}

void MediaReceiver::send(ByteSpan plaintext) {
    const Bytes sealed = cipher_.seal(plaintext);
    // A datagram the network loses is repeated by the caller (hello) or made
    // up for by the next one (keepalive), so a failed send is not an error.
    ::sendto(fd_.get(), sealed.data(), sealed.size(), MSG_NOSIGNAL, host_.data(), host_.length);
}

void MediaReceiver::sendHello() {
    send(media::encodeHello(token_));
}

void MediaReceiver::sendKeepalive() {
    const std::uint8_t keepalive[] = {media::kKeepalive};
    send(keepalive);
}

bool MediaReceiver::dropOnPurpose(const media::PieceHeader& header) const {
    if (header.index >= header.count)
        return false;  // parity pieces are never dropped here
    const unsigned position = header.index % media::kParityGroupSize;
    if (loss_.positionInEveryGroup && position == *loss_.positionInEveryGroup)
        return true;
    return loss_.twoPiecesOfFrame && header.frameNumber == *loss_.twoPiecesOfFrame &&
           header.index < 2;
}

void MediaReceiver::receive(const std::function<void(AssembledFrame)>& onFrame) {
    // One byte more than the largest valid datagram, so that a longer one is
    // seen as too long instead of being cut to size.
    std::array<std::uint8_t, kMediaDatagramMax + 1> datagram;
    std::array<std::uint8_t, kMediaPlaintextMax> plain;
    while (true) {
        const ssize_t n = ::recv(fd_.get(), datagram.data(), datagram.size(), MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;  // drained (or an error the next datagram will not have)
        }
        if (std::size_t(n) > kMediaDatagramMax) {
            ++counters_.unopened;
            continue;
        }
        const ByteSpan sealed(datagram.data(), std::size_t(n));
        const std::span<std::uint8_t> plaintext = cipher_.openInto(sealed, plain);
        if (plaintext.empty()) {
            ++counters_.unopened;
            continue;
        }
        ++counters_.datagrams;
        counters_.bytes += sealed.size();
        if (plaintext.size() == 1 && plaintext[0] == media::kHelloAck) {
            acknowledged_ = true;
            continue;
        }
        const std::optional<media::PieceHeader> header = media::readPieceHeader(plaintext);
        if (!header) {
            ++counters_.unexpected;
            continue;
        }
        if (dropOnPurpose(*header)) {
            ++counters_.droppedOnPurpose;
            continue;
        }
        if (std::optional<AssembledFrame> frame = assembler_.add(plaintext))
            onFrame(std::move(*frame));
    }
}

}  // namespace qv::device
