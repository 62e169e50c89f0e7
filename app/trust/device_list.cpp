/*
 * Converts the paired-device list between JSON text and records. Reading is all or nothing: one
 * bad entry throws and no partial list is returned. A missing or null "os" or "at" is accepted and
 * leaves the field at its default.
 */
#include "app/trust/device_list.h"

#include <stdexcept>

#include "app/util/device_text.h"
#include "protocol/json_util.h"

namespace qv {

namespace {

// In milliseconds this is 100,000,000 days, applied on both sides of the epoch.
constexpr qint64 kTimeLimit = 8640000000000000;

PairedDevice readEntry(const Json& entry) {
    if (!entry.is_object())
        throw std::runtime_error("an entry is not an object");
    // A missing key yields null, so it fails the same text check as a value of the wrong type.
    const Json& id = entry.value("id", Json());
    const Json& name = entry.value("name", Json());
    if (!id.is_string() || !name.is_string())
        throw std::runtime_error("id or name is not text");
    PairedDevice device;
    // As the device sent them: an id that begins with a byte-order mark
    // is another id than the one without it.
    device.id = textFromDevice(id.get_ref<const std::string&>());
    device.name = textFromDevice(name.get_ref<const std::string&>());
    const Json os = entry.value("os", Json());
    if (os.is_string()) {
        device.os = textFromDevice(os.get_ref<const std::string&>());
    } else if (!os.is_null()) {
        throw std::runtime_error("os is not text");
    }
    const Json at = entry.value("at", Json());
    // Only JSON integers pass; 1.5 and even 1.0 are parsed as floating point and end in the error
    // below.
    if (at.is_number_integer()) {
        // Read as signed, a number above the signed range would wrap into it.
        if (at.is_number_unsigned() && at.get<std::uint64_t>() > std::uint64_t(kTimeLimit))
            throw std::runtime_error("time out of range");
        // For example, 18446744073709551615 would turn into -1 here and pass the range check
        // below, which is why the unsigned test comes first.
        device.at = at.get<qint64>();
        if (device.at > kTimeLimit || device.at < -kTimeLimit) {
            throw std::runtime_error("time out of range");
        }
    } else if (!at.is_null()) {
        throw std::runtime_error("at is not an integer");
    }
    return device;
}

}  // namespace

std::vector<PairedDevice> readDeviceList(const QString& text) {
    const std::optional<Json> list = parseJson(asBytes(text.toStdString()));
    if (!list || !list->is_array())
        throw std::runtime_error("not a JSON array");
    std::vector<PairedDevice> devices;
    for (const Json& entry : *list)
        devices.push_back(readEntry(entry));
    return devices;
}

// Keeps the order of the vector and writes all four keys for each device; no devices give an empty
// array, which readDeviceList() accepts.
QString writeDeviceList(const std::vector<PairedDevice>& devices) {
    Json list = Json::array();
    for (const PairedDevice& d : devices) {
        list.push_back(Json{{"id", d.id.toStdString()},
                            {"name", d.name.toStdString()},
                            {"os", d.os.toStdString()},
                            {"at", d.at}});
    }
    return QString::fromStdString(writeJson(list));
}

}  // namespace qv
