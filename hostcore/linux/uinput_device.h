#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "linux/unique_fd.h"

namespace qvhc {

// A virtual input device of the kernel's uinput module: events written to it
// reach the display server like those of real hardware. A device can also
// wrap any open descriptor without setting anything up, so that the events
// it writes can be read back from a pipe.
class UinputDevice {
public:
    struct Axis {
        uint16_t code = 0;
        int32_t minimum = 0;
        int32_t maximum = 0;
    };
    struct Setup {
        const char* name = "";
        std::vector<uint16_t> keys;
        std::vector<Axis> axes;
        std::vector<uint16_t> properties;
    };

    // Null when path cannot be opened or refuses any step of the setup.
    static std::unique_ptr<UinputDevice> create(const Setup& setup,
                                                const char* path = "/dev/uinput");
    // Writes to fd as it is; nothing is set up or destroyed.
    static std::unique_ptr<UinputDevice> wrap(UniqueFd fd);

    ~UinputDevice();
    UinputDevice(const UinputDevice&) = delete;
    UinputDevice& operator=(const UinputDevice&) = delete;

    // Queues one event for the next send().
    void add(uint16_t type, uint16_t code, int32_t value);
    // Writes the queued events and a SYN_REPORT in one go; nothing when none
    // are queued. False when the descriptor refused them.
    bool send();

private:
    UinputDevice(UniqueFd fd, bool created) : fd_(std::move(fd)), created_(created) {}

    UniqueFd fd_;
    bool created_;
    struct Event {
        uint16_t type;
        uint16_t code;
        int32_t value;
    };
    std::vector<Event> pending_;
};

}  // namespace qvhc
