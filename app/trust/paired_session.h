#pragma once

#include <functional>

namespace qv {

class ControlConnection;
class DeviceStore;

// The check a connection passes when its handshake ends: its device must
// still be paired (it may have been unpaired meanwhile), and the stored name
// follows the name in its DeviceInfo.
std::function<bool(ControlConnection&)> pairedDevicesOnly(DeviceStore& devices);

}  // namespace qv
