#pragma once

#include <QCoroTask>
#include <chrono>

#include "protocol/json_util.h"

namespace qv {

class ControlConnection;

// Opens every session: the host introduces itself with HostInfo, the device
// answers with DeviceInfo (any JSON object). Then the connection takes frames
// of any size and starts receiving. Throws ProtocolError with "expected info"
// or "bad info" when the device answers with something else.
QCoro::Task<> exchangeInformation(ControlConnection& connection, const Json& hostInfo,
                                  std::chrono::milliseconds timeout);

}  // namespace qv
