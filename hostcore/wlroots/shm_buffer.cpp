#include "wlroots/shm_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace qvhc {

UniqueFd anonymousFile(size_t size) {
    UniqueFd fd(memfd_create("quorlaven-host", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd.valid() || ftruncate(fd.get(), off_t(size)) != 0) {
        return {};
    }
    // The compositor may read it but never shrink it under our mapping.
    fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
    return fd;
}

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, uint32_t format, int32_t width,
                                             int32_t height, int32_t stride) {
    if (!shm || width <= 0 || height <= 0 || stride < width * 4 || height > 16384 ||
        stride > 65536 * 4) {
        return nullptr;
    }
    std::unique_ptr<ShmBuffer> b(new ShmBuffer());
    b->size_ = size_t(stride) * size_t(height);
    if (b->size_ > size_t(INT32_MAX)) {
        return nullptr;
    }
    b->fd_ = anonymousFile(b->size_);
    if (!b->fd_.valid()) {
        return nullptr;
    }
    b->memory_ = mmap(nullptr, b->size_, PROT_READ | PROT_WRITE, MAP_SHARED, b->fd_.get(), 0);
    if (b->memory_ == MAP_FAILED) {
        b->memory_ = nullptr;
        return nullptr;
    }
    b->pool_.reset(wl_shm_create_pool(shm, b->fd_.get(), int32_t(b->size_)));
    b->buffer_.reset(wl_shm_pool_create_buffer(b->pool_.get(), 0, width, height, stride, format));
    b->format_ = format;
    b->width_ = width;
    b->height_ = height;
    b->stride_ = stride;
    return b;
}

ShmBuffer::~ShmBuffer() {
    buffer_.reset();
    pool_.reset();
    if (memory_) {
        munmap(memory_, size_);
    }
}

}  // namespace qvhc
