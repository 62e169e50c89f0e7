#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline ByteSpan asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view asText(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes concat(std::initializer_list<ByteSpan> parts) {
    Bytes out;
    for (ByteSpan p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A read-only view into a reference-counted buffer: received frames point into
// the chunk they arrived in instead of being copied out of it. The owner may be
// any object (a byte vector, or a buffer another library allocated and releases
// its own way).
class SharedBytes {
public:
    SharedBytes() = default;
    explicit SharedBytes(Bytes bytes) : SharedBytes(std::make_shared<const Bytes>(std::move(bytes))) {}
    SharedBytes(std::shared_ptr<const void> owner, ByteSpan view)
        : owner_(std::move(owner)), view_(view) {}

    const std::uint8_t* data() const { return view_.data(); }
    std::size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    ByteSpan span() const { return view_; }
    std::uint8_t operator[](std::size_t i) const { return view_[i]; }
    const std::shared_ptr<const void>& owner() const { return owner_; }
    // Overwrites the viewed bytes with zeros: a secret that arrived in a
    // received buffer must not linger there. The buffers are read-only only
    // by convention; every owner allocates them writable.
    void wipe() const {
        volatile std::uint8_t* p = const_cast<std::uint8_t*>(view_.data());
        for (std::size_t i = 0; i < view_.size(); ++i)
            p[i] = 0;
    }

    SharedBytes sub(std::size_t offset, std::size_t length) const {
        return SharedBytes(owner_, view_.subspan(offset, length));
    }

private:
    explicit SharedBytes(std::shared_ptr<const Bytes> bytes)
        : owner_(bytes), view_(bytes->data(), bytes->size()) {}

    std::shared_ptr<const void> owner_;
    ByteSpan view_;
};

}  // namespace qv
