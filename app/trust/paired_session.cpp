/*
 * Builds the check that turns away unpaired devices and, for paired ones, saves the sanitized name
 * the device reports.
 */
#include "app/trust/paired_session.h"

#include <QLoggingCategory>

#include "app/connection/control_connection.h"
#include "app/trust/device_name.h"
#include "app/trust/device_store.h"

namespace qv {

Q_LOGGING_CATEGORY(lcSession, "qv.session")

std::function<bool(ControlConnection&)> pairedDevicesOnly(DeviceStore& devices) {
    // The lambda holds only a reference, so the DeviceStore must outlive the returned function.
    return [&devices](ControlConnection& connection) {
        if (!devices.isPaired(connection.deviceId()))
            return false;
        try {
            devices.rename(connection.deviceId(),
                           sanitizeDeviceText(connection.deviceInfo().value("name", Json()),
                                              kDefaultDeviceName));
        } catch (const std::exception& e) {
            // The device stays paired under its old name; the session goes on.
            qCWarning(lcSession) << "the device's new name was not saved:" << e.what();
        }
        // A failed rename still ends here, since pairing alone decides.
        return true;
    };
}

}  // namespace qv
