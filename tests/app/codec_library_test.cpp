#include "app/native/codec_library.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/qt_test_paths.h"

namespace qv {
namespace {

TEST(CodecLibrary, EncodesThroughTheLibraryLoadedByFileName) {
    CodecLibrary codec(qv::test::qBinPath("libqv_opus.so"));
    auto encoder = codec.createEncoder();
    ASSERT_TRUE(encoder);
    std::vector<std::int16_t> silence(480 * 2, 0);
    auto packet = encoder->encode(silence.data(), 480);
    ASSERT_TRUE(packet);
    EXPECT_GT(packet->size(), 0u);
    EXPECT_FALSE(encoder->encode(silence.data(), 100));  // libopus refuses the frame size
}

TEST(CodecLibrary, MissingOrIncompleteLibraryIsGivenUpOnce) {
    // A library without the Opus exports stands for an incomplete one.
    const QString cases[] = {"/nonexistent/libqv_opus.so", qv::test::qBinPath("libqv_hostcore.so")};
    for (const QString& path : cases) {
        CodecLibrary codec{path};
        EXPECT_FALSE(codec.createEncoder()) << path.toStdString();
        EXPECT_TRUE(codec.failed());
        EXPECT_FALSE(codec.createEncoder());
    }
}

}  // namespace
}  // namespace qv
