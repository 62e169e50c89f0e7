#include "device/wav_writer.h"

#include <array>
#include <stdexcept>

namespace qv::device {
namespace {

void put16(std::ofstream& out, std::uint16_t v) {
    const std::array<char, 2> bytes{char(v & 0xFF), char(v >> 8)};
    out.write(bytes.data(), bytes.size());
}

void put32(std::ofstream& out, std::uint32_t v) {
    const std::array<char, 4> bytes{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                                    char(v >> 24)};
    out.write(bytes.data(), bytes.size());
}

}  // namespace

WavWriter::WavWriter(const std::string& path, int rate, int channels)
    : file_(path, std::ios::binary | std::ios::trunc), rate_(rate), channels_(channels) {
    if (!file_)
        throw std::runtime_error("cannot write " + path);
    writeHeader();
}

WavWriter::~WavWriter() {
    finish();
}

void WavWriter::writeHeader() {
    file_.seekp(0);
    file_.write("RIFF", 4);
    put32(file_, 36 + dataBytes_);
    file_.write("WAVEfmt ", 8);
    put32(file_, 16);
    put16(file_, 1);  // PCM
    put16(file_, static_cast<std::uint16_t>(channels_));
    put32(file_, static_cast<std::uint32_t>(rate_));
    put32(file_, static_cast<std::uint32_t>(rate_ * channels_ * 2));
    put16(file_, static_cast<std::uint16_t>(channels_ * 2));
    put16(file_, 16);
    file_.write("data", 4);
    put32(file_, dataBytes_);
}

void WavWriter::write(std::span<const std::int16_t> samples) {
    for (const std::int16_t s : samples)
        put16(file_, static_cast<std::uint16_t>(s));
    dataBytes_ += static_cast<std::uint32_t>(samples.size() * 2);
}

void WavWriter::finish() {
    if (finished_)
        return;
    finished_ = true;
    writeHeader();
    file_.close();
}

}  // namespace qv::device
