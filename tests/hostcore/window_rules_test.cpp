// The arithmetic of fitting and the text rules of the window list, without a
// server: the cases that the desktop tests cannot reach (another scale, a
// window that refuses to get narrow, ill-formed text).
#include <gtest/gtest.h>

#include <string>

#include "window_list.h"
#include "x11/x11_window_fitter.h"

using qvhc::X11WindowFitter;

TEST(WindowFitArithmetic, LargestFrameOfThePicturesAspectCentredInTheWorkArea) {
    const struct {
        qvhc::x11::Rect work;
        int32_t width, height;
        double scale;
        int32_t wantW, wantH, wantLeft, wantTop;
    } cases[] = {
        // Taller than the work area: limited by its height.
        {{0, 0, 1920, 1040}, 1000, 2000, 1.0, 520, 1040, 700, 0},
        // Fits whole: never enlarged, only the desktop's scale applies.
        {{0, 0, 1920, 1040}, 400, 300, 1.0, 400, 300, 760, 370},
        {{0, 0, 1920, 1040}, 400, 300, 2.0, 800, 600, 560, 220},
        // A second monitor with a panel on top: its own origin.
        {{1920, 30, 1280, 990}, 1280, 720, 1.0, 1280, 720, 1920, 165},
        // Wider than the work area: limited by its width, 1920x1036.8.
        {{0, 0, 1920, 1040}, 2500, 1350, 1.0, 1920, 1036, 0, 1},
    };
    for (const auto& c : cases) {
        const X11WindowFitter::Target t =
            X11WindowFitter::target(c.work, c.width, c.height, c.scale);
        EXPECT_EQ(t.width, c.wantW) << c.width << "x" << c.height;
        EXPECT_EQ(t.height, c.wantH) << c.width << "x" << c.height;
        EXPECT_EQ(t.left, c.wantLeft) << c.width << "x" << c.height;
        EXPECT_EQ(t.top, c.wantTop) << c.width << "x" << c.height;
    }
}

TEST(WindowFitArithmetic, WindowThatStaysWiderKeepsTheAspectAtItsWidth) {
    const qvhc::x11::Rect work{0, 0, 1920, 1040};
    const X11WindowFitter::Target wanted = X11WindowFitter::target(work, 1000, 2000, 1.0);
    const X11WindowFitter::Target kept = X11WindowFitter::keepWidth(work, wanted, 601);
    EXPECT_EQ(kept.width, 601);
    EXPECT_EQ(kept.height, 1202);
    EXPECT_EQ(kept.left, 659);
    EXPECT_EQ(kept.top, 0);
}

TEST(WindowListText, IllFormedUtf8BecomesReplacementCharacters) {
    const std::string r = "\xef\xbf\xbd";
    const struct {
        std::string in, want;
    } cases[] = {
        {"plain", "plain"},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"a\xff"
         "b",
         "a" + r + "b"},
        {"\xc0\xaf", r + r},                  // overlong '/'
        {"\xed\xa0\x80", r + r + r},          // a UTF-16 surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"end\xe2\x82", "end" + r + r},       // cut short
        {"\x80x", r + "x"},                   // a lone continuation byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qvhc::validUtf8(c.in), c.want) << c.in;
    }
    // Cut after whole characters, never inside one.
    EXPECT_EQ(qvhc::validUtf8("\xc3\xa9\xc3\xa9\xc3\xa9", 2), "\xc3\xa9\xc3\xa9");
}

TEST(WindowListText, JsonEntriesFollowTheFixedLayout) {
    std::vector<qvhc::WindowEntry> list(2);
    list[0] = {42, 7, "App", "/usr/bin/app", "T\"i\\t\nle\x7f", false};
    list[1] = {-3, 0, "", "", "min", true};
    EXPECT_EQ(qvhc::windowListJson(list),
              "[{\"id\":42,\"pid\":7,\"app\":\"App\",\"bundle\":\"/usr/bin/app\","
              "\"title\":\"T\\\"i\\\\t\\u000ale\x7f\"},"
              "{\"id\":-3,\"pid\":0,\"app\":\"\",\"bundle\":\"\",\"title\":\"min\","
              "\"minimized\":true}]");
    EXPECT_EQ(qvhc::windowListJson({}), "[]");
}
