#pragma once

#include <QHostAddress>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/stream/start_request.h"
#include "app/util/clock.h"
#include "protocol/frame_packetizer.h"
#include "protocol/json_util.h"
#include "protocol/media_cipher.h"

namespace qv {

class ControlConnection;
class UdpPort;

// A viewer's UDP path: offered keys, where its datagrams come from, and
// whether the device confirmed it wants frames that way.
struct UdpLink {
    UdpLink(ByteSpan key, Bytes token) : cipher(key, MediaSide::Host), token(std::move(token)) {}

    MediaCipher cipher;
    FramePacketizer packetizer;
    Bytes token;
    QHostAddress address;
    quint16 port = 0;
    UdpPort* via = nullptr;
    std::optional<Clock::TimePoint> lastHeard;
    bool confirmed = false;
};

// One device that watches the picture: everything the host keeps for it,
// from its start request until it stops or its connection ends.
struct Viewer {
    explicit Viewer(std::shared_ptr<ControlConnection> connection)
        : connection(std::move(connection)) {}

    std::shared_ptr<ControlConnection> connection;

    // The picture it asked for: the start request as received (size, rate
    // and bit rate are read from it again at every capture start), whether it
    // decodes HEVC, the bit rate it asked for since, and the display it asked
    // for with the order of that request among all viewers' (the latest wins).
    Json startParams = Json::object();
    bool hevc = false;
    std::optional<std::int64_t> bitrate;
    std::optional<int> display;
    std::uint64_t displayAskedAt = 0;
    // The window (with its fit and split) its last start request asked for,
    // and that request's order among all viewers' start requests: the one
    // picture follows the latest, and goes back to what the others asked for
    // when the viewer that asked last leaves.
    std::optional<std::int64_t> window;
    std::optional<FitSize> fit;
    std::optional<std::int64_t> split;
    std::uint64_t startAskedAt = 0;

    // How frames reach it: UDP once offered and confirmed, else TCP, where a
    // viewer that fell behind waits for the next keyframe.
    std::unique_ptr<UdpLink> udp;
    bool awaitingKeyframe = false;
};

}  // namespace qv
