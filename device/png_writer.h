#pragma once

#include <filesystem>

#include "device/video_decoder.h"

namespace qv::device {

// Writes the picture as an 8-bit RGB PNG through FFmpeg's PNG encoder.
// Throws std::runtime_error with the reason when it cannot.
void writePng(const std::filesystem::path& path, const DecodedPicture& picture);

}  // namespace qv::device
