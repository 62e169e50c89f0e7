#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

namespace qv::device {

// A 16-bit PCM WAV file written as samples arrive; the sizes in its header
// are filled in when it is finished (or destroyed).
class WavWriter {
public:
    // Throws std::runtime_error when the file cannot be created.
    WavWriter(const std::string& path, int rate, int channels);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    void write(std::span<const std::int16_t> samples);
    void finish();

private:
    void writeHeader();

    std::ofstream file_;
    int rate_;
    int channels_;
    std::uint32_t dataBytes_ = 0;
    bool finished_ = false;
};

}  // namespace qv::device
