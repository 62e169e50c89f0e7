#include "app/native/json_buffer.h"

#include <new>
#include <string>

#include "app/native/host_core_library.h"

namespace qv {

Bytes allocateZeroed(std::size_t size) {
    try {
        return Bytes(size);
    } catch (const std::bad_alloc&) {
        throw HostCoreError("Could not allocate " + std::to_string(size) + " bytes.");
    }
}

std::optional<std::vector<Json>> parseObjectArray(ByteSpan text) {
    std::optional<Json> parsed = parseJson(text);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    std::vector<Json> list;
    list.reserve(parsed->size());
    for (Json& element : *parsed) {
        if (!element.is_object())
            return std::nullopt;
        list.push_back(std::move(element));
    }
    return list;
}

}  // namespace qv
