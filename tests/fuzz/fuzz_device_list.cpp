// The paired-device list from a damaged preferences file: whatever is
// accepted holds the values the text states, and writing it and reading it
// back gives the same devices.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "app/trust/device_list.h"
#include "fuzz_check.h"
#include "protocol/json_util.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<PairedDevice> devices;
    try {
        devices = readDeviceList(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::optional<Json> list = parseJson(asBytes(text.toStdString()));
    QV_FUZZ_CHECK(list && list->is_array() && list->size() == devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const Json& entry = (*list)[i];
        QV_FUZZ_CHECK(devices[i].id.toStdString() == entry.at("id").get<std::string>());
        QV_FUZZ_CHECK(devices[i].name.toStdString() == entry.at("name").get<std::string>());
        // A time is the one written in the text, within the range a date can hold.
        QV_FUZZ_CHECK(devices[i].at >= -8'640'000'000'000'000 &&
                      devices[i].at <= 8'640'000'000'000'000);
        const auto at = entry.find("at");
        if (at != entry.end() && !at->is_null())
            QV_FUZZ_CHECK(at->dump() == std::to_string(devices[i].at));
        else
            QV_FUZZ_CHECK(devices[i].at == 0);
    }

    const QString written = writeDeviceList(devices);
    QV_FUZZ_CHECK(readDeviceList(written) == devices);
    QV_FUZZ_CHECK(writeDeviceList(readDeviceList(written)) == written);
    return 0;
}
