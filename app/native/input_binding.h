#pragma once

#include <cstdint>
#include <span>

#include "app/native/host_core_library.h"

namespace qv {

// Input injection. Every call does nothing without a library; a missing
// export fails that one call.
class InputBinding {
public:
    explicit InputBinding(HostCoreLibrary& library) : library_(library) {}

    void pointer(int x, int y, int buttons, int width, int height);
    void scroll(int dx, int dy);
    void key(int keyCode, bool down);
    void pen(int x, int y, int phase, double pressure, int tiltX, int tiltY, bool eraser, int width,
             int height);
    // Contacts in groups of four: id, phase, x, y.
    void touch(std::span<const std::int32_t> contacts, int width, int height);
    // False also for a library without the export: touch is then not offered.
    bool touchAvailable();

private:
    HostCoreLibrary& library_;
};

}  // namespace qv
