// Sealed media datagrams under a fixed key. The fuzz bytes taken as a
// datagram never open; sealed by the other end they open to themselves, once,
// and not after any one bit is flipped nor at their own sender. Opened in a
// fuzz-chosen order, datagrams open exactly when the 64-counter replay window
// says they are fresh.
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "fuzz_check.h"
#include "protocol/media_cipher.h"

using namespace qv;

namespace {

constexpr std::array<std::uint8_t, 32> kKey = {
    0x51, 0x76, 0x0d, 0xa2, 0x3e, 0x8b, 0x14, 0xc9, 0x60, 0x2f, 0x97, 0xe4, 0x0a, 0x5d, 0xb3, 0x18,
    0x7c, 0x41, 0xfe, 0x26, 0x93, 0x08, 0xd5, 0x6a, 0xbf, 0x32, 0x87, 0xec, 0x19, 0x4e, 0xa0, 0x75};

void checkForgery(ByteSpan datagram) {
    MediaCipher host(kKey, MediaSide::Host);
    QV_FUZZ_CHECK(!host.open(datagram));
    std::array<std::uint8_t, kMediaPlaintextMax> out;
    if (datagram.size() <= kMediaDatagramMax)
        QV_FUZZ_CHECK(host.openInto(datagram, out).empty());
}

void checkRoundTrip(ByteSpan plaintext, std::size_t flip) {
    MediaCipher device(kKey, MediaSide::Device);
    MediaCipher host(kKey, MediaSide::Host);
    const Bytes sealed = device.seal(plaintext);
    QV_FUZZ_CHECK(sealed.size() == plaintext.size() + kMediaOverhead);
    QV_FUZZ_CHECK(!device.open(sealed));  // reflected back to its sender

    Bytes flipped = sealed;
    flipped[(flip >> 3) % flipped.size()] ^= std::uint8_t(1u << (flip & 7));
    QV_FUZZ_CHECK(!host.open(flipped));

    const std::optional<Bytes> opened = host.open(sealed);
    QV_FUZZ_CHECK(opened &&
                  std::equal(opened->begin(), opened->end(), plaintext.begin(), plaintext.end()));
    QV_FUZZ_CHECK(!host.open(sealed));  // replayed

    MediaCipher fresh(kKey, MediaSide::Host);
    std::array<std::uint8_t, kMediaPlaintextMax> out;
    const std::span<std::uint8_t> into = fresh.openInto(sealed, out);
    QV_FUZZ_CHECK(std::equal(into.begin(), into.end(), plaintext.begin(), plaintext.end()));
}

// Each byte names the counter of the datagram opened next.
void checkReplayWindow(ByteSpan order) {
    MediaCipher device(kKey, MediaSide::Device);
    MediaCipher host(kKey, MediaSide::Host);
    std::vector<Bytes> sealed;
    std::set<std::uint64_t> opened;
    std::int64_t highest = -1;
    for (const std::uint8_t counter : order.first(std::min<std::size_t>(order.size(), 512))) {
        while (sealed.size() <= counter)
            sealed.push_back(device.seal(std::array{std::uint8_t(sealed.size())}));
        const bool fresh =
            !opened.contains(counter) && (counter > highest || highest - counter < 64);
        const std::optional<Bytes> plaintext = host.open(sealed[counter]);
        QV_FUZZ_CHECK(plaintext.has_value() == fresh);
        if (plaintext) {
            QV_FUZZ_CHECK(*plaintext == Bytes{counter});
            opened.insert(counter);
            highest = std::max<std::int64_t>(highest, counter);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan bytes(data, size);
    checkForgery(bytes);
    if (size >= 1) {
        const ByteSpan plaintext = bytes.subspan(1, std::min(size - 1, kMediaPlaintextMax));
        if (!plaintext.empty())
            checkRoundTrip(plaintext, data[0] * std::size_t{131});
    }
    checkReplayWindow(bytes);
    return 0;
}
