#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "device/socket_address.h"
#include "device/unique_fd.h"
#include "protocol/bytes.h"
#include "protocol/frame_assembler.h"
#include "protocol/media_cipher.h"
#include "protocol/media_datagram.h"

namespace qv::device {

// The host's offer of the UDP path: where to say hello, the datagram key and
// the token that proves the hello comes from this viewer.
struct UdpOffer {
    std::uint16_t port = 0;
    Bytes key;
    std::array<std::uint8_t, media::kTokenSize> token{};

    // Nothing unless the text is a JSON object with a port in 1..65535 and
    // Base64 members "key" of 32 bytes and "token" of 16 bytes.
    static std::optional<UdpOffer> parse(ByteSpan json);
};

// Losses made on purpose, for tests: pieces that are opened and then thrown
// away as if the network had lost them.
struct PieceLoss {
    // The data piece at this position (0..7) of every group that has one.
    std::optional<unsigned> positionInEveryGroup;
    // Data pieces 0 and 1 of the first group of this frame number: more than
    // the group's parity can rebuild.
    std::optional<std::uint32_t> twoPiecesOfFrame;
};

// The device's end of the UDP media path: one socket from which the hello and
// the keepalives leave (so the host learns one address and port for us) and on
// which the sealed acknowledgement and frame pieces arrive.
class MediaReceiver {
public:
    struct Counters {
        std::uint64_t datagrams = 0;   // opened
        std::uint64_t bytes = 0;       // of opened datagrams, as they travelled
        std::uint64_t unopened = 0;    // failed size, replay or tag checks
        std::uint64_t unexpected = 0;  // opened, but neither an acknowledgement nor a piece
        std::uint64_t droppedOnPurpose = 0;
    };

    // Opens a socket of the host's address family. Throws std::runtime_error
    // with the system's error text.
    MediaReceiver(const UdpOffer& offer, const SocketAddress& hostAddress);
    MediaReceiver(const MediaReceiver&) = delete;
    MediaReceiver& operator=(const MediaReceiver&) = delete;

    int descriptor() const { return fd_.get(); }
    const SocketAddress& hostAddress() const { return host_; }

    void sendHello();
    void sendKeepalive();

    // Reads every datagram waiting on the socket without blocking; each frame
    // that a piece completes goes to `onFrame`.
    void receive(const std::function<void(AssembledFrame)>& onFrame);

    bool acknowledged() const { return acknowledged_; }
    PieceLoss& loss() { return loss_; }
    const FrameAssemblerStats& assembly() const { return assembler_.stats(); }
    const Counters& counters() const { return counters_; }

private:
    void send(ByteSpan plaintext);
    bool dropOnPurpose(const media::PieceHeader& header) const;

    UniqueFd fd_;
    SocketAddress host_;
    MediaCipher cipher_;
    std::array<std::uint8_t, media::kTokenSize> token_;
    FrameAssembler assembler_;
    PieceLoss loss_;
    Counters counters_;
    bool acknowledged_ = false;
};

}  // namespace qv::device
