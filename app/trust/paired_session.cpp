#include "app/trust/paired_session.h"

#include "app/connection/control_connection.h"
#include "app/trust/device_name.h"
#include "app/trust/device_store.h"

namespace qv {

std::function<bool(ControlConnection&)> pairedDevicesOnly(DeviceStore& devices) {
    return [&devices](ControlConnection& connection) {
        if (!devices.isPaired(connection.deviceId()))
            return false;
        devices.rename(
            connection.deviceId(),
            sanitizeDeviceText(connection.deviceInfo().value("name", Json()), kDefaultDeviceName));
        return true;
    };
}

}  // namespace qv
