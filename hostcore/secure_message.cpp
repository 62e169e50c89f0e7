#include "secure_message.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qvhc {
namespace {

constexpr std::size_t kChunk = 1 << 20;

// Moves all `size` bytes with `step` (a send or a read), at most 1 MiB at
// a time; false when the peer is gone or the call fails.
template <typename Byte, typename Step>
bool transferAll(Byte* data, std::size_t size, Step step) {
    while (size > 0) {
        const ssize_t n = step(data, std::min(size, kChunk));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const uint8_t* data, std::size_t size) {
    // MSG_NOSIGNAL: a peer that went away is a failed write, not a SIGPIPE
    // that ends the whole process.
    return transferAll(data, size, [fd](const uint8_t* p, std::size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

bool readAll(int fd, uint8_t* data, std::size_t size) {
    return transferAll(data, size, [fd](uint8_t* p, std::size_t n) { return ::read(fd, p, n); });
}

uint32_t loadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

bool writeSecureMessage(int fd, uint8_t type, const uint8_t* payload, std::size_t size) {
    if (size > UINT32_MAX) {
        return false;
    }
    const auto length = static_cast<uint32_t>(size);
    const uint8_t header[kSecureHeaderSize] = {type, uint8_t(length), uint8_t(length >> 8),
                                               uint8_t(length >> 16), uint8_t(length >> 24)};
    return writeAll(fd, header, sizeof header) && writeAll(fd, payload, size);
}

SecureRead readSecureMessage(int fd, uint32_t limit, SecureMessage* out) {
    uint8_t header[kSecureHeaderSize];
    if (!readAll(fd, header, sizeof header)) {
        return SecureRead::Closed;
    }
    const uint32_t length = loadLe32(header + 1);
    if (length > limit) {
        return SecureRead::TooLong;
    }
    out->type = header[0];
    out->payload.resize(length);
    return readAll(fd, out->payload.data(), length) ? SecureRead::Message : SecureRead::Closed;
}

void PayloadWriter::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void PayloadWriter::u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

const uint8_t* PayloadReader::take(std::size_t size) {
    if (size > remaining()) {
        short_ = true;
        offset_ = size_;
        return nullptr;
    }
    const uint8_t* p = data_ + offset_;
    offset_ += size;
    return p;
}

uint8_t PayloadReader::u8() {
    const uint8_t* p = take(1);
    return p ? p[0] : 0;
}

uint32_t PayloadReader::u32() {
    const uint8_t* p = take(4);
    return p ? loadLe32(p) : 0;
}

uint64_t PayloadReader::u64() {
    const uint8_t* p = take(8);
    return p ? uint64_t(loadLe32(p)) | (uint64_t(loadLe32(p + 4)) << 32) : 0;
}

}  // namespace qvhc
