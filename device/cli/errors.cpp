#include "device/cli/errors.h"

#include <iostream>
#include <string>

#include "device/cli/command.h"
#include "device/cli/timeouts.h"
#include "device/handshake_client.h"
#include "protocol/protocol_error.h"

namespace qv::device::cli {

int reportFailure() {
    try {
        throw;
    } catch (const HandshakeRefused& e) {
        const std::string reason = e.what();
        if (reason == "pair-denied")
            std::cerr << "The host refused pairing (pair-denied).\n";
        else if (reason == "unknown")
            std::cerr << "The host does not know this device: it was unpaired there, or never "
                         "paired. Pair again with `quorlaven-device pair HOST`.\n";
        else
            std::cerr << "The host refused (" << reason << ").\n";
    } catch (const CommandError& e) {
        std::cerr << e.what() << "\n";
    } catch (const ProtocolError& e) {
        const std::string reason = e.what();
        if (reason == "closed")
            std::cerr << "The host closed the connection without an answer.\n";
        else if (reason == "timeout")
            std::cerr << "The host did not answer within "
                      << std::to_string(kAnswerTimeout.count() / 1000) << " seconds.\n";
        else
            std::cerr << "The handshake failed (" << reason << ").\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
    }
    return kExitFailure;
}

}  // namespace qv::device::cli
