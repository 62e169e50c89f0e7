#pragma once

#include <stdexcept>
#include <string>

namespace qv {

// A violation by the peer or a failed check. The message is the short error
// text of the protocol ("frame too large", "bad handshake", ...).
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qv
