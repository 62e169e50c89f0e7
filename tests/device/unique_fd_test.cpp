// The descriptor owner: each descriptor is closed once, by its last owner.
// A second close would hit whatever file reused the number in the meantime.

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "device/unique_fd.h"

namespace qv::device {
namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// A fresh descriptor; the lowest free number, so a closed one is reused.
int openDescriptor() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

TEST(UniqueFd, MovingHandsTheDescriptorOnAndClosesItOnce) {
    const int first = openDescriptor();
    auto source = std::make_unique<UniqueFd>(first);
    {
        UniqueFd target(std::move(*source));
        EXPECT_FALSE(source->valid());
        EXPECT_EQ(target.get(), first);
        EXPECT_TRUE(isOpen(first));
    }
    EXPECT_FALSE(isOpen(first));

    // The number is free again and the next open takes it; the moved-from
    // owner must leave that new file alone.
    const UniqueFd reused(openDescriptor());
    ASSERT_EQ(reused.get(), first);
    source.reset();
    EXPECT_TRUE(isOpen(reused.get()));
}

TEST(UniqueFd, AssigningClosesWhatWasHeld) {
    const int held = openDescriptor();
    const int incoming = openDescriptor();
    UniqueFd owner(held);
    owner = UniqueFd(incoming);
    EXPECT_FALSE(isOpen(held));
    EXPECT_EQ(owner.get(), incoming);
    EXPECT_TRUE(isOpen(incoming));

    UniqueFd& same = owner;
    owner = std::move(same);  // no effect on itself
    EXPECT_TRUE(isOpen(incoming));

    owner.reset(owner.get());  // taking what it holds keeps it open
    EXPECT_TRUE(isOpen(incoming));
}

TEST(UniqueFd, ReleaseAndCloseEmptyTheOwner) {
    const int fd = openDescriptor();
    int released = -1;
    {
        UniqueFd owner(fd);
        released = owner.release();
        EXPECT_FALSE(owner.valid());
    }
    EXPECT_EQ(released, fd);
    EXPECT_TRUE(isOpen(fd));

    UniqueFd owner(fd);
    EXPECT_EQ(owner.close(), 0);
    EXPECT_FALSE(owner.valid());
    EXPECT_FALSE(isOpen(fd));
    EXPECT_EQ(owner.close(), 0);  // nothing left to close
}

}  // namespace
}  // namespace qv::device
