#include "device/endpoint.h"

#include <algorithm>

namespace qv::device {

namespace {

std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const unsigned long value = std::stoul(std::string(text));
    if (value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<Endpoint> parseEndpoint(std::string_view text) {
    Endpoint endpoint;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close == 1)
            return std::nullopt;
        endpoint.host = std::string(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':' || !(endpoint.port = parsePort(rest.substr(1))))
                return std::nullopt;
        }
        return endpoint;
    }
    if (text.find_first_of("[]") != std::string_view::npos)
        return std::nullopt;
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
        if (!(endpoint.port = parsePort(text.substr(colon + 1))))
            return std::nullopt;
        text = text.substr(0, colon);
    }
    // Two or more colons without brackets: an IPv6 literal with no port.
    if (text.empty())
        return std::nullopt;
    endpoint.host = std::string(text);
    return endpoint;
}

std::string formatEndpoint(const std::string& host, std::uint16_t port) {
    if (host.find(':') != std::string::npos)
        return "[" + host + "]:" + std::to_string(port);
    return host + ":" + std::to_string(port);
}

}  // namespace qv::device
