#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>

#include "linux/unique_fd.h"
#include "wlroots/wayland_client.h"

namespace qvhc {

// An anonymous memory file of size bytes, to hand to the compositor; not
// valid when none can be had.
UniqueFd anonymousFile(size_t size);

// A buffer in shared memory that the compositor writes pictures into: an
// anonymous memory file, its mapping, the pool and the buffer.
class ShmBuffer {
public:
    // nullptr when the memory cannot be had.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, uint32_t format, int32_t width,
                                             int32_t height, int32_t stride);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    bool fits(uint32_t format, int32_t width, int32_t height, int32_t stride) const {
        return format == format_ && width == width_ && height == height_ && stride == stride_;
    }
    wl_buffer* buffer() { return buffer_.get(); }
    const uint8_t* data() const { return static_cast<const uint8_t*>(memory_); }

private:
    ShmBuffer() = default;

    UniqueFd fd_;
    void* memory_ = nullptr;
    size_t size_ = 0;
    WaylandPtr<wl_shm_pool> pool_;
    WaylandPtr<wl_buffer> buffer_;
    uint32_t format_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;
};

}  // namespace qvhc
