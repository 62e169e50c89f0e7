#include "device/device_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "protocol/frame_codec.h"
#include "protocol/handshake_codec.h"
#include "protocol/protocol_error.h"

namespace qv::device {

namespace {

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

void bindLocal(int fd, const std::string& localAddress, int family) {
    if (localAddress.empty())
        return;
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* raw = nullptr;
    if (getaddrinfo(localAddress.c_str(), nullptr, &hints, &raw) != 0) {
        throw std::runtime_error("bad local address " + localAddress);
    }
    std::unique_ptr<addrinfo, AddrInfoDeleter> info(raw);
    if (::bind(fd, info->ai_addr, info->ai_addrlen) != 0)
        throw systemError("bind");
}

}  // namespace

DeviceConnection DeviceConnection::open(const std::string& host, std::uint16_t port, Millis timeout,
                                        const std::string& localAddress) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &raw); rc != 0) {
        throw std::runtime_error("cannot resolve " + host + ": " + gai_strerror(rc));
    }
    std::unique_ptr<addrinfo, AddrInfoDeleter> info(raw);

    const int fd = ::socket(info->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw systemError("socket");
    DeviceConnection connection{UniqueFd(fd)};
    bindLocal(fd, localAddress, info->ai_family);

    // Non-blocking connect so the timeout holds, then back to blocking.
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, info->ai_addr, info->ai_addrlen) != 0) {
        if (errno != EINPROGRESS)
            throw systemError("connect to " + host);
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, int(timeout.count())) != 1) {
            throw std::runtime_error("connect to " + host + ": timed out");
        }
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            errno = error;
            throw systemError("connect to " + host);
        }
    }
    fcntl(fd, F_SETFL, flags);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return connection;
}

DeviceConnection::DeviceConnection(DeviceConnection&& other) noexcept = default;
DeviceConnection& DeviceConnection::operator=(DeviceConnection&& other) noexcept = default;
DeviceConnection::~DeviceConnection() = default;

void DeviceConnection::close() {
    fd_.reset();
}

void DeviceConnection::writeRaw(ByteSpan bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw systemError("send");
        }
        sent += std::size_t(n);
    }
}

void DeviceConnection::writeFrame(ByteSpan payload) {
    writeRaw(encodeFrame(payload));
}

bool DeviceConnection::receiveChunk(Millis timeout) {
    pollfd p{fd_.get(), POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, int(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        throw ProtocolError("timeout");
    return readChunk();
}

bool DeviceConnection::readChunk() {
    Bytes chunk(65536);
    ssize_t n;
    do {
        n = ::recv(fd_.get(), chunk.data(), chunk.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return true;  // nothing after all
    if (n <= 0)
        return false;  // closed or reset by the host
    chunk.resize(std::size_t(n));
    reader_.append(SharedBytes(std::move(chunk)));
    return true;
}

std::optional<SharedBytes> DeviceConnection::readFrame(Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (auto frame = reader_.next())
            return frame;
        const auto left =
            std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        if (!receiveChunk(std::max(left, Millis(0))))
            return std::nullopt;
    }
}

void DeviceConnection::writeHandshake(const Json& message) {
    writeRaw(encodeHandshakeFrame(message));
}

Json DeviceConnection::readHandshake(Millis timeout) {
    std::optional<SharedBytes> frame = readFrame(timeout);
    if (!frame)
        throw ProtocolError("closed");
    return decodeHandshakePayload(frame->span());
}

void DeviceConnection::setKeys(ByteSpan deviceToHostKey, ByteSpan hostToDeviceKey) {
    sendCipher_ = std::make_unique<ChannelCipher>(deviceToHostKey);
    receiveCipher_ = std::make_unique<ChannelCipher>(hostToDeviceKey);
}

void DeviceConnection::sendMessage(std::uint8_t type, ByteSpan payload) {
    Bytes plain;
    plain.reserve(1 + payload.size());
    plain.push_back(type);
    plain.insert(plain.end(), payload.begin(), payload.end());
    writeFrame(sendCipher_->seal(plain));
}

std::optional<ControlMessage> DeviceConnection::receiveMessage(Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (std::optional<ControlMessage> message = nextBufferedMessage())
            return message;
        const auto left =
            std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        if (!receiveChunk(std::max(left, Millis(0))))
            return std::nullopt;
    }
}

void DeviceConnection::setReceiveBuffer(int bytes) {
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

bool DeviceConnection::readAvailable() {
    return readChunk();
}

std::optional<ControlMessage> DeviceConnection::nextBufferedMessage() {
    while (std::optional<SharedBytes> frame = reader_.next()) {
        SharedBytes plain(receiveCipher_->open(frame->span()));
        if (plain.empty())
            continue;
        return ControlMessage{plain[0], plain.sub(1, plain.size() - 1)};
    }
    return std::nullopt;
}

bool DeviceConnection::waitForClose(Millis timeout) {
    try {
        while (readFrame(timeout)) {
        }
        return true;
    } catch (const ProtocolError&) {
        return false;
    }
}

}  // namespace qv::device
