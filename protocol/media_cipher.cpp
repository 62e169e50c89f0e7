/*
 * Seals and opens datagrams that carry their counter in front of the ciphertext; the counter and a
 * prefix for the sending side make the nonce. Sealing uses up the next counter. Opening checks
 * size and counter range, then freshness, then the tag, and records the counter last, because
 * recording it earlier would let a datagram that fails to verify shift the window and shut out
 * genuine ones. The two ends must be built with opposite sides.
 */
#include "protocol/media_cipher.h"

#include <cstring>
#include <stdexcept>

#include "protocol/byte_order.h"
#include "protocol/channel_cipher.h"

namespace qv {
namespace {

// Counters travel with their top bit clear.
constexpr std::uint64_t kCounterLimit = std::uint64_t{1} << 63;
constexpr std::uint64_t kWindow = 64;

std::uint8_t peerOf(MediaSide self) {
    return static_cast<std::uint8_t>(self == MediaSide::Host ? MediaSide::Device : MediaSide::Host);
}

}  // namespace

MediaCipher::MediaCipher(ByteSpan key, MediaSide self)
    : key_(key), sealPrefix_(static_cast<std::uint8_t>(self)), openPrefix_(peerOf(self)) {}

void MediaCipher::sealInto(ByteSpan head, ByteSpan body, std::span<std::uint8_t> out) {
    const std::size_t size = head.size() + body.size();
    if (out.size() != size + kMediaOverhead)
        throw std::invalid_argument("bad output size");
    // The last counter sealed is 2^63 - 1, whose first byte is 0x7F, just below what openInto()
    // refuses.
    if (sendCounter_ >= kCounterLimit)
        throw std::overflow_error("media counter exhausted");
    // Advanced before sealing, so a failure further down skips a counter instead of leaving it to
    // be used twice.
    const std::uint64_t counter = sendCounter_++;
    storeBigEndian(out.data(), counter);
    // The plaintext is laid out where its ciphertext goes and sealed in place,
    // which the cipher allows for exactly coinciding buffers.
    const std::span<std::uint8_t> sealed = out.subspan(kMediaCounterSize);
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!head.empty())
        std::memcpy(sealed.data(), head.data(), head.size());
    if (!body.empty())
        std::memcpy(sealed.data() + head.size(), body.data(), body.size());
    key_.sealInto(makeNonce(sealPrefix_, counter), {}, sealed.first(size), sealed);
}

Bytes MediaCipher::seal(ByteSpan plaintext) {
    Bytes out(plaintext.size() + kMediaOverhead);
    sealInto(plaintext, out);
    return out;
}

std::span<std::uint8_t> MediaCipher::openInto(ByteSpan datagram, std::span<std::uint8_t> out) {
    // The size test comes first so that datagram[0] exists. Refusing a set top bit also keeps the
    // counter within the signed highest_.
    if (datagram.size() < kMediaDatagramMin || datagram.size() > kMediaDatagramMax ||
        datagram[0] >= 0x80)
        return {};
    const std::size_t size = datagram.size() - kMediaOverhead;
    if (out.size() < size)
        throw std::invalid_argument("bad output size");
    const auto counter = loadBigEndian<std::uint64_t>(datagram.data());
    if (!fresh(counter))
        return {};
    const std::span<std::uint8_t> plaintext = out.first(size);
    if (!key_.openInto(makeNonce(openPrefix_, counter), {}, datagram.subspan(kMediaCounterSize),
                       plaintext))
        return {};
    remember(counter);
    return plaintext;
}

std::optional<Bytes> MediaCipher::open(ByteSpan datagram) {
    if (datagram.size() < kMediaDatagramMin || datagram.size() > kMediaDatagramMax)
        return std::nullopt;
    Bytes out(datagram.size() - kMediaOverhead);
    // An accepted datagram holds at least one plaintext byte, so an empty result can only mean
    // refusal.
    if (openInto(datagram, out).empty())
        return std::nullopt;
    return out;
}

bool MediaCipher::fresh(std::uint64_t counter) const {
    if (highest_ < 0 || counter > static_cast<std::uint64_t>(highest_))
        return true;
    const std::uint64_t behind = static_cast<std::uint64_t>(highest_) - counter;
    // With 100 as the highest, counter 37 is 63 behind and looks at bit 63, while 36 is 64 behind
    // and refused. The range test must stay first, since shifting a 64-bit value by 64 or more is
    // undefined.
    return behind < kWindow && ((seen_ >> behind) & 1) == 0;
}

void MediaCipher::remember(std::uint64_t counter) {
    // With highest_ at -1 the unsigned difference is counter + 1, as wanted.
    const std::uint64_t ahead = counter - static_cast<std::uint64_t>(highest_);
    if (highest_ < 0 || counter > static_cast<std::uint64_t>(highest_)) {
        // Going from 5 to 8 shifts the bits by 3 and sets bit 0, so 5 is now found at bit 3. A
        // jump of 64 or more leaves no old counter in the window, and shifting that far would be
        // undefined.
        seen_ = ahead >= kWindow ? 1 : (seen_ << ahead) | 1;
        highest_ = static_cast<std::int64_t>(counter);
    } else {
        // The shift stays below 64 because fresh() has already refused anything further behind.
        seen_ |= std::uint64_t{1} << (static_cast<std::uint64_t>(highest_) - counter);
    }
}

}  // namespace qv
