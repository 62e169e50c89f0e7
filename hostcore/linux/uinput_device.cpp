#include "linux/uinput_device.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvhc {

namespace {

constexpr uint16_t kVendor = 0x1209;  // the open-source hardware vendor id

bool control(int fd, unsigned long request, unsigned long value) {
    return ioctl(fd, request, value) == 0;
}

}  // namespace

std::unique_ptr<UinputDevice> UinputDevice::create(const Setup& setup, const char* path) {
    UniqueFd fd(::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return nullptr;
    }
    const int f = fd.get();
    bool ok = control(f, UI_SET_EVBIT, EV_SYN);
    if (!setup.keys.empty()) {
        ok = ok && control(f, UI_SET_EVBIT, EV_KEY);
    }
    for (uint16_t key : setup.keys) {
        ok = ok && control(f, UI_SET_KEYBIT, key);
    }
    if (!setup.axes.empty()) {
        ok = ok && control(f, UI_SET_EVBIT, EV_ABS);
    }
    for (const Axis& axis : setup.axes) {
        uinput_abs_setup abs{};
        abs.code = axis.code;
        abs.absinfo.minimum = axis.minimum;
        abs.absinfo.maximum = axis.maximum;
        ok = ok && control(f, UI_SET_ABSBIT, axis.code) && ioctl(f, UI_ABS_SETUP, &abs) == 0;
    }
    for (uint16_t property : setup.properties) {
        ok = ok && control(f, UI_SET_PROPBIT, property);
    }
    uinput_setup device{};
    device.id.bustype = BUS_VIRTUAL;
    device.id.vendor = kVendor;
    std::strncpy(device.name, setup.name, UINPUT_MAX_NAME_SIZE - 1);
    ok = ok && ioctl(f, UI_DEV_SETUP, &device) == 0 && ioctl(f, UI_DEV_CREATE) == 0;
    if (!ok) {
        return nullptr;
    }
    return std::unique_ptr<UinputDevice>(new UinputDevice(std::move(fd), true));
}

std::unique_ptr<UinputDevice> UinputDevice::wrap(UniqueFd fd) {
    return std::unique_ptr<UinputDevice>(new UinputDevice(std::move(fd), false));
}

UinputDevice::~UinputDevice() {
    if (created_) {
        ioctl(fd_.get(), UI_DEV_DESTROY);
    }
}

void UinputDevice::add(uint16_t type, uint16_t code, int32_t value) {
    pending_.push_back({type, code, value});
}

bool UinputDevice::send() {
    if (pending_.empty()) {
        return true;
    }
    add(EV_SYN, SYN_REPORT, 0);
    std::vector<input_event> events(pending_.size());
    for (size_t i = 0; i < pending_.size(); ++i) {
        events[i].type = pending_[i].type;
        events[i].code = pending_[i].code;
        events[i].value = pending_[i].value;
    }
    pending_.clear();
    // uinput takes whole events only; a pipe may take part of a large batch.
    const char* data = reinterpret_cast<const char*>(events.data());
    size_t left = events.size() * sizeof(input_event);
    while (left > 0) {
        const ssize_t n = ::write(fd_.get(), data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        left -= size_t(n);
    }
    return true;
}

}  // namespace qvhc
