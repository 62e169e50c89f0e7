#include "device/audio_player.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <stdexcept>

namespace qv::device {

namespace {
// More than this much waiting to be played means the output cannot keep up:
// the oldest goes, so the sound stays close to the picture.
constexpr std::size_t kMostQueued = 50;
}  // namespace

void AudioPlayer::Release::operator()(pa_simple* stream) const {
    pa_simple_free(stream);
}

AudioPlayer::AudioPlayer(int rate, int channels) {
    const pa_sample_spec pcm{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate),
                             static_cast<uint8_t>(channels)};
    // About 40 ms of buffer: enough against hiccups, little delay.
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.tlength = static_cast<uint32_t>(pa_usec_to_bytes(40'000, &pcm));
    buffer.prebuf = static_cast<uint32_t>(-1);
    buffer.minreq = static_cast<uint32_t>(-1);
    int error = 0;
    stream_.reset(pa_simple_new(nullptr, "quorlaven-device", PA_STREAM_PLAYBACK, nullptr,
                                "The host's sound", &pcm, nullptr, &buffer, &error));
    if (!stream_)
        throw std::runtime_error(std::string("no sound output: ") + pa_strerror(error));
    thread_ = std::thread([this] { run(); });
}

AudioPlayer::~AudioPlayer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void AudioPlayer::play(std::span<const std::int16_t> samples) {
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(samples.begin(), samples.end());
        if (queue_.size() > kMostQueued)
            queue_.pop_front();
    }
    wake_.notify_one();
}

void AudioPlayer::run() {
    while (true) {
        std::vector<std::int16_t> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        int error = 0;
        if (pa_simple_write(stream_.get(), next.data(), next.size() * sizeof(std::int16_t),
                            &error) < 0)
            return;  // the output went away: the picture goes on without sound
    }
}

}  // namespace qv::device
