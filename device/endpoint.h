#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::device {

inline constexpr std::uint16_t kDefaultPort = 47800;

// A host as the user types it: "name", "name:port", "192.168.1.5:47800",
// "[fe80::1]:47800" or a bare IPv6 literal ("fe80::1", which takes no port).
struct Endpoint {
    std::string host;                   // without brackets
    std::optional<std::uint16_t> port;  // only when the text gave one

    std::uint16_t portOr(std::uint16_t fallback) const { return port.value_or(fallback); }
};

// Nothing for an empty host, unbalanced brackets or a port outside 1..65535.
std::optional<Endpoint> parseEndpoint(std::string_view text);

// "host:port", with brackets around an IPv6 address.
std::string formatEndpoint(const std::string& host, std::uint16_t port);

}  // namespace qv::device
