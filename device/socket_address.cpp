/*
 * Wraps the system's socket address structures so that IPv4 and IPv6 go through the same calls.
 * The stored family selects which structure the bytes are read as, and `length` tells the system
 * how many of them count. Ports are kept in network byte order and converted on the way in and
 * out.
 */
#include "device/socket_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "device/endpoint.h"

namespace qv::device {

SocketAddress SocketAddress::peerOf(int fd) {
    SocketAddress address;
    // getpeername reads this as the room available and replaces it with the size of the address.
    address.length = sizeof address.storage;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address.storage), &address.length) != 0)
        throw std::runtime_error(std::string("getpeername: ") + std::strerror(errno));
    return address;
}

SocketAddress SocketAddress::numeric(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // Both flags rule out name lookups, so this does not wait on DNS and a host name is an error.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* info = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &info) != 0 || !info)
        throw std::runtime_error("bad address " + host);
    SocketAddress address;
    std::memcpy(&address.storage, info->ai_addr, info->ai_addrlen);
    address.length = info->ai_addrlen;
    freeaddrinfo(info);
    return address;
}

// Gives 0 for a family other than IPv4 and IPv6, which includes a default-constructed address.
std::uint16_t SocketAddress::port() const {
    if (family() == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    if (family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return 0;
}

// Copies the whole address, so an IPv6 scope survives; another family comes back unchanged.
SocketAddress SocketAddress::withPort(std::uint16_t port) const {
    SocketAddress copy = *this;
    if (family() == AF_INET)
        reinterpret_cast<sockaddr_in*>(&copy.storage)->sin_port = htons(port);
    else if (family() == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&copy.storage)->sin6_port = htons(port);
    return copy;
}

std::string SocketAddress::text() const {
    char host[INET6_ADDRSTRLEN] = "?";
    if (family() == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, host,
                  sizeof host);
    else if (family() == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, host,
                  sizeof host);
    return formatEndpoint(host, port());
}

}  // namespace qv::device
