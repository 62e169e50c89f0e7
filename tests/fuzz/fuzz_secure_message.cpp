// Requests to the lock-screen helper as its socket delivers them: the reader
// yields exactly the messages a straight walk over the bytes finds, stops at
// the first length above the limit without reading further, and the payload
// reader never reads past a payload, whatever the fields asked for.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "fuzz_check.h"
#include "hostcore/secure_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 200000)
        return 0;
    const std::uint32_t limit = data[0] % 2 ? qvhc::kSecureRequestLimit : data[0];
    const std::uint8_t* stream = data + 1;
    const std::size_t length = size - 1;

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    std::thread writer([&] {
        qvhc::writeSecureMessage(pair[0], 0, nullptr, 0);  // a known first message
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::write(pair[0], stream + done, length - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::shutdown(pair[0], SHUT_WR);
    });

    qvhc::SecureMessage message;
    QV_FUZZ_CHECK(qvhc::readSecureMessage(pair[1], limit, &message) == qvhc::SecureRead::Message);
    QV_FUZZ_CHECK(message.type == 0 && message.payload.empty());
    std::size_t pos = 0;
    for (;;) {
        const qvhc::SecureRead outcome = qvhc::readSecureMessage(pair[1], limit, &message);
        if (length - pos < qvhc::kSecureHeaderSize) {
            QV_FUZZ_CHECK(outcome == qvhc::SecureRead::Closed);
            break;
        }
        const std::uint32_t announced = std::uint32_t(stream[pos + 1]) | (std::uint32_t(stream[pos + 2]) << 8) |
                                        (std::uint32_t(stream[pos + 3]) << 16) |
                                        (std::uint32_t(stream[pos + 4]) << 24);
        if (announced > limit) {
            QV_FUZZ_CHECK(outcome == qvhc::SecureRead::TooLong);
            break;
        }
        if (length - pos - qvhc::kSecureHeaderSize < announced) {
            QV_FUZZ_CHECK(outcome == qvhc::SecureRead::Closed);
            break;
        }
        QV_FUZZ_CHECK(outcome == qvhc::SecureRead::Message);
        QV_FUZZ_CHECK(message.type == stream[pos] && message.payload.size() == announced);
        QV_FUZZ_CHECK(std::equal(message.payload.begin(), message.payload.end(), stream + pos + 5));
        // Fields read in the order of every request; a short payload reads 0s.
        qvhc::PayloadReader fields(message.payload);
        std::size_t taken = 0;
        for (int i = 0; i < 8 && !fields.isShort(); ++i) {
            const std::size_t before = fields.remaining();
            (void)(i % 3 == 0 ? fields.u8() : i % 3 == 1 ? fields.u32() : static_cast<std::uint32_t>(fields.u64()));
            taken += before - fields.remaining();
        }
        QV_FUZZ_CHECK(taken <= message.payload.size());
        pos += qvhc::kSecureHeaderSize + announced;
    }
    ::close(pair[1]);
    writer.join();
    ::close(pair[0]);
    return 0;
}
