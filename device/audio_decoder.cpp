/*
 * Turns audio payloads into 16-bit samples, through Opus or straight from PCM. An accepted format
 * payload has to come first, since it sets up the decoder and sizes the buffer; until then
 * decoding yields an empty span. Results point into that one buffer, so a later call may overwrite
 * or move them.
 */
#include "device/audio_decoder.h"

#include <stdexcept>

#include "qv_opus.h"

namespace qv::device {

void AudioDecoder::Release::operator()(qv_opus_handle* h) const {
    qv_opus_dec_destroy(h);
}

AudioDecoder::AudioDecoder() = default;
AudioDecoder::~AudioDecoder() = default;

// Bytes 80 BB 00 00 02 01 mean 48000 Hz, stereo, Opus. A rejected payload returns before any state
// changes, so the earlier format stays in force.
std::optional<AudioDecoder::Format> AudioDecoder::setFormat(ByteSpan payload) {
    if (payload.size() != 6)
        return std::nullopt;
    const std::uint32_t rate =
        payload[0] | (payload[1] << 8) | (payload[2] << 16) | (std::uint32_t(payload[3]) << 24);
    const int channels = payload[4];
    // Opus decodes at the rates it knows; PCM is played as it comes.
    if (rate == 0 || rate > 192000 || channels < 1 || channels > 2)
        return std::nullopt;
    Format format{static_cast<int>(rate), channels, payload[5] == 1};
    decoder_.reset();
    if (format.opus) {
        decoder_.reset(qv_opus_dec_create(format.rate, format.channels));
        if (!decoder_)
            throw std::runtime_error("Opus cannot be decoded here");
    }
    // Room for the longest Opus packet (120 ms) or a large PCM block.
    samples_.resize(static_cast<std::size_t>(format.rate / 1000 * 120 * format.channels));
    format_ = format;
    return format_;
}

std::span<const std::int16_t> AudioDecoder::decode(ByteSpan payload) {
    if (!format_)
        return {};
    if (format_->opus) {
        // Capacity is passed per channel: 48000 Hz stereo has room for 11520 samples, given as
        // 5760.
        const int frames =
            qv_opus_decode(decoder_.get(), payload.data(), int(payload.size()), samples_.data(),
                           int(samples_.size()) / format_->channels);
        if (frames <= 0)
            return {};
        return {samples_.data(), std::size_t(frames * format_->channels)};
    }
    // Little-endian samples, copied out of the byte buffer.
    const std::size_t count = payload.size() / 2;
    // A PCM block may outgrow the 120 ms room. An odd last byte is dropped: 5 bytes make 2
    // samples.
    if (samples_.size() < count)
        samples_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        samples_[i] = static_cast<std::int16_t>(payload[2 * i] | (payload[2 * i + 1] << 8));
    return {samples_.data(), count};
}

}  // namespace qv::device
