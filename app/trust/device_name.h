#pragma once

#include <QString>

#include "protocol/json_util.h"

namespace qv {

// Makes a device-supplied name or OS text safe to show: no control or
// direction-changing characters, trimmed, at most 64 code points, and the
// fallback when nothing is left.
QString sanitizeDeviceText(const Json& value, const QString& fallback);
QString sanitizeDeviceText(const QString& text, const QString& fallback);

inline const QString kDefaultDeviceName = QStringLiteral("Device");

}  // namespace qv
