#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/stream/display_list.h"
#include "app/stream/start_request.h"
#include "app/util/diagnostic_log.h"

namespace qv {
namespace {

StartRequest parse(const std::string& text) {
    return StartRequest::parse(asBytes(text));
}

TEST(StartRequest, LimitsAreClampedAndDefaulted) {
    struct Case {
        const char* json;
        StreamLimits expected;
    } cases[] = {
        {"{}", {20'000'000, 20'000'000, 1920, 1080, 60}},
        {R"({"fps":0})", {20'000'000, 20'000'000, 1920, 1080, 1}},
        {R"({"fps":500,"maxWidth":10000,"maxHeight":5})", {20'000'000, 20'000'000, 7680, 120, 120}},
        {R"({"fps":29.9,"bitrate":100,"maxBitrate":1e300})",
         {500'000, 100'000'000, 1920, 1080, 29}},
        {R"({"fps":"30","maxWidth":null,"bitrate":true})",
         {20'000'000, 20'000'000, 1920, 1080, 60}},
    };
    for (const Case& c : cases) {
        const StreamLimits got = StreamLimits::from(parse(c.json).params);
        EXPECT_EQ(got.bitrate, c.expected.bitrate) << c.json;
        EXPECT_EQ(got.maxBitrate, c.expected.maxBitrate) << c.json;
        EXPECT_EQ(got.maxWidth, c.expected.maxWidth) << c.json;
        EXPECT_EQ(got.maxHeight, c.expected.maxHeight) << c.json;
        EXPECT_EQ(got.fps, c.expected.fps) << c.json;
    }
}

TEST(StartRequest, TargetsAndCodecs) {
    // Not JSON, or not an object: the empty request.
    for (const char* text : {"", "[1]", "{\"display\":", "\xFF"}) {
        const StartRequest r = parse(text);
        EXPECT_EQ(r.params, Json::object()) << text;
        EXPECT_FALSE(r.display || r.window || r.fit || r.hevc);
    }
    const StartRequest window =
        parse(R"({"window":42,"fitWidth":100,"fitHeight":9000,"split":7,"splitRatio":0.9,)"
              R"("codecs":["h264","hevc"],"display":2})");
    EXPECT_EQ(window.window, 42);
    ASSERT_TRUE(window.fit);
    EXPECT_EQ(*window.fit, (FitSize{160, 4320}));
    EXPECT_EQ(window.split, 7);
    EXPECT_EQ(window.splitRatio, 0.75);
    EXPECT_TRUE(window.hevc);
    EXPECT_EQ(window.display, 2);

    // A fit needs a window; a split needs a fit and another window.
    EXPECT_FALSE(parse(R"({"fitWidth":800,"fitHeight":600})").fit);
    EXPECT_FALSE(parse(R"({"window":"42","fitWidth":800,"fitHeight":600})").window);
    EXPECT_FALSE(parse(R"({"window":42,"fitWidth":800,"split":7})").split);
    EXPECT_FALSE(parse(R"({"window":42,"fitWidth":800,"fitHeight":600,"split":42})").split);
    EXPECT_FALSE(parse(R"({"display":1.5,"codecs":"hevc"})").display);
    EXPECT_FALSE(parse(R"({"codecs":"hevc"})").hevc);
    EXPECT_EQ(parse(R"({"splitRatio":0.1})").splitRatio, 0.25);
}

TEST(DisplayList, PlacedRelativeToTheReferenceDisplay) {
    auto display = [](int id, int x, int y, bool primary) {
        return Json{{"id", id},      {"x", x},         {"y", y},
                    {"width", 1920}, {"height", 1080}, {"primary", primary}};
    };
    // The primary display is the reference.
    std::optional<Json> list =
        buildDisplayList({display(1, 100, 50, false), display(2, 2020, 50, true)}, 2);
    ASSERT_TRUE(list);
    EXPECT_EQ(writeJson(*list),
              R"({"displays":[{"id":1,"x":-1920,"y":0,"width":1920,"height":1080},)"
              R"({"id":2,"x":0,"y":0,"width":1920,"height":1080}],"active":2})");
    // Without a primary: the one at (0, 0); without that: the first.
    list = buildDisplayList({display(1, 1920, 0, false), display(2, 0, 0, false)}, std::nullopt);
    EXPECT_EQ((*list)["displays"][0]["x"], 1920);
    EXPECT_FALSE(list->contains("active"));
    list = buildDisplayList({display(1, 10, 10, false), display(2, 20, 20, false)}, 1);
    EXPECT_EQ((*list)["displays"][1]["x"], 10);
    // Entries with a non-integer member are skipped; one display is no choice.
    Json broken = display(3, 0, 0, false);
    broken["width"] = 1920.5;
    EXPECT_FALSE(buildDisplayList({display(1, 0, 0, true), broken}, 1));
    EXPECT_FALSE(buildDisplayList({}, std::nullopt));
}

TEST(DiagnosticLog, TimestampedLinesInAFileThatStartsOverWhenLarge) {
    using namespace std::chrono;
    // 2026-01-02 03:04:05 local time, to the microsecond.
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 3;
    local.tm_min = 4;
    local.tm_sec = 5;
    local.tm_isdst = -1;
    const auto at = system_clock::from_time_t(std::mktime(&local));
    EXPECT_EQ(DiagnosticLog::timestamp(at + 7ms), "2026-01-02 03:04:05.007");
    EXPECT_EQ(DiagnosticLog::timestamp(at + 7ms + 89us), "2026-01-02 03:04:05.007089");

    QTemporaryDir dir;
    DiagnosticLog log(QStringLiteral("stream.log"), dir.filePath("logs"));
    log.write(QStringLiteral("first"), at);
    log.write(QStringLiteral("second"), at + 1ms);
    QFile file(log.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              "2026-01-02 03:04:05.000 first\r\n2026-01-02 03:04:05.001 second\r\n");
    file.close();

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(DiagnosticLog::kSizeLimit + 1, 'x'));
    file.close();
    log.write(QStringLiteral("fresh"), at);
    EXPECT_EQ(QFileInfo(log.filePath()).size(),
              qint64(sizeof("2026-01-02 03:04:05.000 fresh\r\n") - 1));
}

}  // namespace
}  // namespace qv
