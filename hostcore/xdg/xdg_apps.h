#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvhc {

// The apps exports on an XDG desktop: the list, an app's icon and starting
// an app, all from the session's current desktop entries (AppCatalog).
class XdgApps {
public:
    // The apps list document.
    static std::string listJson();

    // The icon of the first listed app with this bundle as PNG; empty when
    // there is no such app or it has no icon that can be read.
    static std::vector<uint8_t> icon(std::string_view bundle);

    // Starts the listed app whose desktop-file id is launch. Only a listed
    // id is honoured: the text comes from a device, and nothing it says is
    // ever run or opened as it is. False when there is no such app or it
    // could not be started.
    static bool launch(std::string_view launch);
};

}  // namespace qvhc
