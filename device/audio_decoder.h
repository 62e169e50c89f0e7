#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "protocol/bytes.h"

struct qv_opus_handle;

namespace qv::device {

// What a device makes of the host's sound: the format message, then each
// audio data message as 16-bit interleaved samples (decoded when it is Opus).
class AudioDecoder {
public:
    struct Format {
        int rate = 0;
        int channels = 0;
        bool opus = false;
    };

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Reads the six format bytes; nothing for anything else. Throws
    // std::runtime_error when Opus cannot be decoded here.
    std::optional<Format> setFormat(ByteSpan payload);
    const std::optional<Format>& format() const { return format_; }

    // The samples of one audio data message; empty before the format or for
    // a packet that does not decode.
    std::span<const std::int16_t> decode(ByteSpan payload);

private:
    struct Release {
        void operator()(qv_opus_handle* h) const;
    };

    std::optional<Format> format_;
    std::unique_ptr<qv_opus_handle, Release> decoder_;
    std::vector<std::int16_t> samples_;
};

}  // namespace qv::device
