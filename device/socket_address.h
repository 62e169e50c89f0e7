#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace qv::device {

// An IPv4 or IPv6 socket address with its port.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    // The address at the other end of a connected socket. Throws
    // std::runtime_error with the system's error text.
    static SocketAddress peerOf(int fd);
    // A numeric IPv4 or IPv6 address; throws std::runtime_error for anything else.
    static SocketAddress numeric(const std::string& host, std::uint16_t port);

    int family() const { return storage.ss_family; }
    std::uint16_t port() const;
    SocketAddress withPort(std::uint16_t port) const;
    // "192.0.2.7:47801", "[fe80::1]:47801".
    std::string text() const;

    const sockaddr* data() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

}  // namespace qv::device
