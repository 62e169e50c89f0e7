#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace qv::device {

// Plays 16-bit interleaved PCM on this machine's default output (PulseAudio)
// from a thread of its own, so that the caller never waits for the sound card.
class AudioPlayer {
public:
    // Throws std::runtime_error with the reason when there is no output.
    AudioPlayer(int rate, int channels);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void play(std::span<const std::int16_t> samples);

private:
    void run();

    struct Release {
        void operator()(pa_simple* stream) const;
    };

    std::unique_ptr<pa_simple, Release> stream_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<std::int16_t>> queue_;  // under mutex_
    bool stopping_ = false;                        // under mutex_
    std::thread thread_;
};

}  // namespace qv::device
