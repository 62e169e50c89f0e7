#include "device/cli/await_message.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "device/cli/errors.h"
#include "device/cli/timeouts.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"

namespace qv::device::cli {

ControlMessage awaitMessage(DeviceConnection& connection, std::uint8_t wanted, const char* what) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + kAnswerTimeout;
    while (true) {
        const auto left =
            std::chrono::duration_cast<DeviceConnection::Millis>(deadline - Clock::now());
        std::optional<ControlMessage> message;
        try {
            message = connection.receiveMessage(std::max(left, DeviceConnection::Millis(0)));
        } catch (const ProtocolError& e) {
            if (std::string(e.what()) == "timeout")
                throw CommandError(std::string("Connected, but the host did not answer the ") +
                                   what + " within " +
                                   std::to_string(kAnswerTimeout.count() / 1000) + " seconds.");
            throw;
        }
        if (!message)
            throw CommandError(std::string("The host closed the connection before answering the ") +
                               what + ".");
        if (message->type == msg::kHostDisconnect)
            throw CommandError("The host ended the connection.");
        if (message->type == wanted)
            return *message;
    }
}

std::optional<ControlMessage> nextMessage(DeviceConnection& connection,
                                          DeviceConnection::Millis wait) {
    std::optional<ControlMessage> message;
    try {
        message = connection.receiveMessage(wait);
    } catch (const ProtocolError& e) {
        if (std::string(e.what()) == "timeout")
            return std::nullopt;
        throw;
    }
    if (!message || message->type == msg::kHostDisconnect)
        throw CommandError("The host ended the connection.");
    return message;
}

}  // namespace qv::device::cli
