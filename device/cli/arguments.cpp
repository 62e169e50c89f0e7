#include "device/cli/arguments.h"

#include <exception>
#include <optional>

#include "device/cli/errors.h"

namespace qv::device::cli {

Endpoint endpointArgument(const std::string& text) {
    std::optional<Endpoint> endpoint = parseEndpoint(text);
    if (!endpoint)
        throw CommandError("\"" + text + "\" is not HOST[:PORT] (an IPv6 address with a port " +
                           "is written [addr]:port).");
    return *endpoint;
}

std::int64_t integerArgument(const std::string& option, const std::string& text, bool positive) {
    std::size_t used = 0;
    std::int64_t value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || (positive && value <= 0))
        throw UsageError(option + " takes " + (positive ? "a positive whole number" : "a number") +
                         ", not \"" + text + "\".");
    return value;
}

}  // namespace qv::device::cli
