#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/bytes.h"
#include "support/run_command.h"

namespace qv::test {

// A second of FFmpeg's test pattern encoded by the ffmpeg program, cut into
// access units where ffprobe's own parser says they begin: a stream and its
// framing that owe nothing to our code.
struct SampleStream {
    Bytes bytes;
    std::vector<ByteSpan> units;
    std::vector<bool> keyframes;
};

// A private folder removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-dev-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempDir() {
        if (!path_.empty())
            std::filesystem::remove_all(path_);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `encoder` is "libx264" or "libx265"; `format` the raw muxer, "h264" or "hevc".
inline SampleStream encodeSample(const TempDir& dir, const std::string& encoder,
                                 const std::string& format, const std::string& extra = {}) {
    SampleStream sample;
    const std::filesystem::path file = dir / ("sample." + format);
    const test::CommandResult made =
        test::runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=30 -t 1 -c:v " +
                         encoder + " " + extra + " -f " + format + " '" + file.string() + "' 2>&1");
    EXPECT_EQ(made.exitCode, 0) << "ffmpeg: " << made.output;
    sample.bytes = readFile(file);
    const test::CommandResult probed = test::runCommand(
        "ffprobe -v error -f " + format + " -show_entries packet=pos,size,flags -of compact=p=0 '" +
        file.string() + "'");
    EXPECT_EQ(probed.exitCode, 0) << "ffprobe failed";
    std::istringstream lines(probed.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t size = 0, pos = 0;
        char key = 0;
        if (std::sscanf(line.c_str(), "size=%zu|pos=%zu|flags=%c", &size, &pos, &key) != 3 ||
            pos + size > sample.bytes.size()) {
            ADD_FAILURE() << "unexpected ffprobe line: " << line;
            continue;
        }
        sample.units.push_back(ByteSpan(sample.bytes).subspan(pos, size));
        sample.keyframes.push_back(key == 'K');
    }
    return sample;
}

// One value of ffprobe's description of a file's first video stream.
inline std::string probeValue(const std::filesystem::path& file, const std::string& entry,
                              const std::string& options = {}) {
    const test::CommandResult probed = test::runCommand(
        "ffprobe -v error " + options + " -select_streams v:0 -show_entries stream=" + entry +
        " -of default=nw=1:nk=1 '" + file.string() + "'");
    std::string value = probed.output;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

}  // namespace qv::test
