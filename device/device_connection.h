#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "device/unique_fd.h"
#include "protocol/bytes.h"
#include "protocol/channel_cipher.h"
#include "protocol/control_message.h"
#include "protocol/frame_reader.h"
#include "protocol/json_util.h"

namespace qv::device {

// The device's end of a control connection, with plain blocking sockets: a
// phone-like peer that shares nothing with the host but the wire format.
class DeviceConnection {
public:
    using Millis = std::chrono::milliseconds;

    // Connects to host:port, optionally from a given local address (tests use
    // several loopback addresses to appear as different peers). Throws
    // std::runtime_error with the system's error text on failure.
    static DeviceConnection open(const std::string& host, std::uint16_t port, Millis timeout,
                                 const std::string& localAddress = {});

    DeviceConnection(DeviceConnection&& other) noexcept;
    DeviceConnection& operator=(DeviceConnection&& other) noexcept;
    ~DeviceConnection();

    void writeRaw(ByteSpan bytes);
    void writeFrame(ByteSpan payload);

    // The next frame; nothing when the host closed the connection. Throws
    // ProtocolError("timeout") when the time passes first.
    std::optional<SharedBytes> readFrame(Millis timeout);

    void writeHandshake(const Json& message);
    // Throws ProtocolError("closed") when the host closed instead of answering.
    Json readHandshake(Millis timeout);

    // Switches to the encrypted phase with the two direction keys.
    void setKeys(ByteSpan deviceToHostKey, ByteSpan hostToDeviceKey);
    void sendMessage(std::uint8_t type, ByteSpan payload = {});
    // The next message; nothing when the host closed the connection.
    std::optional<ControlMessage> receiveMessage(Millis timeout);

    // True when the host closes the connection within the time.
    bool waitForClose(Millis timeout);

    // For callers that wait on this socket and others at once: read what has
    // arrived without waiting (false once the host closed the connection),
    // then take the messages that are complete.
    int descriptor() const { return fd_.get(); }
    // Caps the kernel's receive buffer (and ends its automatic growth), so
    // that a reader that pauses makes the host's queue back up soon.
    void setReceiveBuffer(int bytes);
    bool readAvailable();
    std::optional<ControlMessage> nextBufferedMessage();

    void close();
    bool isOpen() const { return fd_.valid(); }

private:
    explicit DeviceConnection(UniqueFd fd) : fd_(std::move(fd)) {}
    bool receiveChunk(Millis timeout);
    bool readChunk();

    UniqueFd fd_;
    FrameReader reader_{kEstablishedFrameMax};
    std::unique_ptr<ChannelCipher> sendCipher_;
    std::unique_ptr<ChannelCipher> receiveCipher_;
};

}  // namespace qv::device
