// App icons from a fixture icon theme, decoded by ImageMagick rather than by
// the library that made them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host_core_library.h"
#include "xdg_fixture.h"

namespace {

using qvtest::HostCoreLibrary;
using qvtest::XdgFixture;

// Builds two icon themes and a set of desktop entries, asks the library for each app's icon and
// checks the returned PNG. run() executes a shell command, returns its standard output and records
// a test failure on a non-zero exit; it makes the source images and later reads the results back.
// SetUp lays out the whole tree before a test asks for an icon. Icons are requested by bundle, the
// lower-cased path of the entry's program.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        return out;
    }
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
}

// The empty file is written through the fixture first, because convert does not create missing
// folders. The "png:" prefix fixes the format whatever the path's ending. Paths stand in single
// quotes, so they must not contain one.
void makeImage(const std::string& path, const std::string& size, const std::string& colour) {
    XdgFixture::write(path, "");
    run("convert -size " + size + " 'xc:" + colour + "' 'png:" + path + "'");
}

// PNG stores its numbers with the high byte first: 00 00 00 30 gives 48. Each byte is widened
// before its shift, since a byte promoted to int could overflow when shifted by 24.
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Each source image has a colour that tells which file the library picked, so a test needs to look
// at a few pixels and not at whole images.
class AppsIcon : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string hicolor = fx.systemIcons() + "/hicolor";
        // The wanted size, 48, lies within the scalable folder's range of 8 to 512, while the
        // fixed folder has 32 and its images must be enlarged.
        XdgFixture::write(hicolor + "/index.theme",
                          "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps,scalable/apps\n\n"
                          "[32x32/apps]\nSize=32\nType=Fixed\n\n"
                          "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        // The user's theme, chosen in GTK's settings, inherits hicolor.
        const std::string theme = fx.root() + "/home/.local/share/icons/Fixture";
        XdgFixture::write(theme + "/index.theme",
                          "[Icon Theme]\nName=Fixture\nInherits=hicolor\nDirectories=48x48/apps\n\n"
                          "[48x48/apps]\nSize=48\nType=Fixed\n");
        XdgFixture::write(fx.root() + "/config/gtk-3.0/settings.ini",
                          "[Settings]\ngtk-icon-theme-name=Fixture\n");

        makeImage(hicolor + "/32x32/apps/fixture-png.png", "32x32", "#00ff00");
        makeImage(hicolor + "/32x32/apps/shared.png", "32x32", "#00ff00");
        // The same icon name is green in hicolor and blue here, so the result shows which theme
        // was searched first.
        makeImage(theme + "/48x48/apps/shared.png", "48x48", "#0000ff");
        makeImage(hicolor + "/32x32/apps/wide.png", "64x32", "#ffff00");
        makeImage(fx.root() + "/abs/Logo.png", "100x100", "#ff00ff");
        XdgFixture::write(hicolor + "/scalable/apps/fixture-svg.svg",
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
                          "viewBox=\"0 0 16 16\"><rect width=\"16\" height=\"16\" "
                          "fill=\"#ff0000\"/></svg>\n");

        // The id names both the desktop file and, after "icon-", the program. An empty icon leaves
        // the Icon line out altogether.
        const std::pair<const char*, std::string> apps[] = {
            {"png", "fixture-png"},
            {"svg", "fixture-svg.svg"},
            {"shared", "shared"},
            {"wide", "wide"},
            {"abs", fx.root() + "/abs/Logo.png"},
            {"missing", "no-such-icon"},
            {"none", ""},
        };
        for (const auto& [id, icon] : apps) {
            const std::string program = std::string("icon-") + id;
            fx.program(program);
            XdgFixture::entry(fx.userApps(), std::string(id) + ".desktop",
                              "Type=Application\nName=" + std::string(id) + "\nExec=" + program +
                                  (icon.empty() ? "" : "\nIcon=" + icon) + "\n");
        }
    }

    std::string bundle(const std::string& id) {
        return XdgFixture::lower(fx.bin()) + "/icon-" + id;
    }

    XdgFixture fx;
};

TEST_F(AppsIcon, ThemeIconsBecome48x48Png) {
    auto& lib = HostCoreLibrary::get();
    struct Case {
        const char* id;
        const char* centre;  // R,G,B,A at (24,24)
        const char* edge;    // at (24,2)
    };
    const Case cases[] = {
        {"png", "0,255,0,255", "0,255,0,255"},      // 32x32 in hicolor, scaled up
        {"svg", "255,0,0,255", "255,0,0,255"},      // rasterised; ".svg" in Icon ignored
        {"shared", "0,0,255,255", "0,0,255,255"},   // the chosen theme before hicolor
        {"wide", "255,255,0,255", "0,0,0,0"},       // 64x32 centred, transparent above
        {"abs", "255,0,255,255", "255,0,255,255"},  // an absolute path as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // With no buffer the call returns the negated byte count, which sizes the buffer for the
        // second call.
        const int32_t needed = lib.icon(bundle(c.id).c_str(), nullptr, 0);
        ASSERT_LT(needed, 0);
        std::vector<uint8_t> png(size_t(-needed));
        ASSERT_EQ(lib.icon(bundle(c.id).c_str(), png.data(), int32_t(png.size())), -needed);

        static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        // The signature takes bytes 0 to 7, the chunk length 8 to 11, "IHDR" 12 to 15, then width
        // and height take four bytes each. More than 24 bytes therefore makes every read below
        // valid.
        ASSERT_GT(png.size(), 24u);
        EXPECT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), png.begin()));
        EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
        EXPECT_EQ(be32(&png[16]), 48u);
        EXPECT_EQ(be32(&png[20]), 48u);

        const std::string file = fx.root() + "/out-" + c.id + ".png";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        EXPECT_EQ(run("identify -format '%m %w %h' '" + file + "'"), "PNG 48 48");
        // ImageMagick's fx channels run from 0 to 1; adding .5 before int() rounds instead of
        // cutting off, so 1 becomes 255 and 0.5 becomes 128.
        auto pixel = [&](int x, int y) {
            const std::string p = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
            return run("convert '" + file + "' -format '%[fx:int(255*" + p +
                       ".r+.5)],%[fx:int(255*" + p + ".g+.5)],%[fx:int(255*" + p +
                       ".b+.5)],%[fx:int(255*" + p + ".a+.5)]' info:");
        };
        EXPECT_EQ(pixel(24, 24), c.centre);
        // The wide image shrinks from 64x32 to 48x24 and fills rows 12 to 35, so row 2 lies in the
        // transparent margin.
        EXPECT_EQ(pixel(24, 2), c.edge);
    }
}

TEST_F(AppsIcon, NoIconAndSizeRule) {
    auto& lib = HostCoreLibrary::get();
    uint8_t buf[16384];
    // A name no theme has, an entry without Icon, a bundle no app has, no bundle.
    EXPECT_EQ(lib.icon(bundle("missing").c_str(), buf, sizeof buf), 0);
    EXPECT_EQ(lib.icon(bundle("none").c_str(), buf, sizeof buf), 0);
    EXPECT_EQ(lib.icon("/usr/bin/not-an-app", buf, sizeof buf), 0);
    EXPECT_EQ(lib.icon("", buf, sizeof buf), 0);
    EXPECT_EQ(lib.icon(nullptr, buf, sizeof buf), 0);

    // Too small a buffer: the negated size, and nothing written.
    const int32_t size = lib.icon(bundle("svg").c_str(), buf, sizeof buf);
    ASSERT_GT(size, 10);
    // The fill value makes any stray write visible, even a partial one from the call that is a
    // single byte short.
    std::fill(std::begin(buf), std::end(buf), 0xAB);
    EXPECT_EQ(lib.icon(bundle("svg").c_str(), buf, 10), -size);
    EXPECT_EQ(lib.icon(bundle("svg").c_str(), buf, size - 1), -size);
    EXPECT_TRUE(std::all_of(std::begin(buf), std::end(buf), [](uint8_t b) { return b == 0xAB; }));
    // A buffer of exactly the icon's size is enough, as binary data needs no terminating zero.
    EXPECT_EQ(lib.icon(bundle("svg").c_str(), buf, size), size);
}

}  // namespace
