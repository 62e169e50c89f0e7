#pragma once

#include <QString>
#include <vector>

namespace qv {

// The paired-device list as the preferences keep it: a JSON array of
// {"id", "name", "os", "at"} objects in pairing order.
struct PairedDevice {
    QString id;
    QString name;
    QString os;
    qint64 at = 0;  // milliseconds since the Unix epoch

    bool operator==(const PairedDevice&) const = default;
};

// Throws std::runtime_error saying what is wrong when the text is not such a list.
std::vector<PairedDevice> readDeviceList(const QString& text);

QString writeDeviceList(const std::vector<PairedDevice>& devices);

}  // namespace qv
