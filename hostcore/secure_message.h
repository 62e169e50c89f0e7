#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvhc {

// The local channel between the host core and the lock-screen helper: one
// type byte, a 32-bit little-endian payload length, then the payload. Both
// ends read and write it on blocking stream sockets.
struct SecureMessage {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
};

enum class SecureMessageType : uint8_t {
    Open = 1,
    Fetch = 2,
    Pointer = 3,
    Scroll = 4,
    Key = 5,
    Unlock = 6,
    Target = 7,
};

constexpr std::size_t kSecureHeaderSize = 5;
// What the helper accepts from a client; replies may be larger (frames).
constexpr uint32_t kSecureRequestLimit = 65536;
// What the client accepts from the helper: a frame of a very large screen.
constexpr uint32_t kSecureReplyLimit = 0x10000000;

enum class SecureRead {
    Message,
    Closed,   // end of stream or a read error
    TooLong,  // the announced length is above the limit: the peer is not to be trusted
};

// Writes the header and the payload completely (chunks of at most 1 MiB);
// false on any failure.
bool writeSecureMessage(int fd, uint8_t type, const uint8_t* payload, std::size_t size);
inline bool writeSecureMessage(int fd, uint8_t type, const std::vector<uint8_t>& payload) {
    return writeSecureMessage(fd, type, payload.data(), payload.size());
}
// Reads one whole message whose payload is at most `limit` bytes.
SecureRead readSecureMessage(int fd, uint32_t limit, SecureMessage* out);

// Little-endian payload building.
class PayloadWriter {
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v);
    void raw(const uint8_t* data, std::size_t size) { bytes_.insert(bytes_.end(), data, data + size); }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Little-endian payload reading. A read past the end yields 0 and marks the
// reader short, so callers choose between "missing fields are 0" and
// "too short: ignore".
class PayloadReader {
public:
    PayloadReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit PayloadReader(const std::vector<uint8_t>& bytes) : PayloadReader(bytes.data(), bytes.size()) {}
    uint8_t u8();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    // Points at `size` bytes and moves past them; null when fewer remain.
    const uint8_t* take(std::size_t size);
    bool isShort() const { return short_; }
    std::size_t remaining() const { return size_ - offset_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
    bool short_ = false;
};

}  // namespace qvhc
