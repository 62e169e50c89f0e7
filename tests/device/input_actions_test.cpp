#include "device/cli/input_actions.h"

#include <gtest/gtest.h>

#include "device/cli/errors.h"
#include "protocol/message_type.h"

namespace qv::device::cli {
namespace {

TEST(InputActions, OptionsBecomeTheHostsMessagesInOrder) {
    const auto messages =
        inputMessages({"--move", "300,2", "--click", "right", "--key", "Return", "--type",
                       "a\xC3\xA9\xF0\x9F\x98\x80", "--scroll", "-120,40"});
    std::vector<std::uint8_t> types;
    for (const auto& m : messages)
        types.push_back(m.type);
    const std::uint8_t P = msg::kPointerEvent, K = msg::kKeyEvent, S = msg::kScrollEvent;
    EXPECT_EQ(types, (std::vector<std::uint8_t>{P, P, P, K, K, K, K, K, K, K, K, S}));
    EXPECT_EQ(messages[0].payload, (Bytes{0x2C, 0x01, 2, 0, 0}));
    EXPECT_EQ(messages[1].payload, (Bytes{0x2C, 0x01, 2, 0, 4})) << "right button down where it is";
    EXPECT_EQ(messages[2].payload, (Bytes{0x2C, 0x01, 2, 0, 0}));
    EXPECT_EQ(messages[3].payload, (Bytes{0x0D, 0xFF, 0, 0, 1}));
    EXPECT_EQ(messages[4].payload, (Bytes{0x0D, 0xFF, 0, 0, 0}));
    EXPECT_EQ(messages[5].payload, (Bytes{0x61, 0, 0, 0, 1}));
    EXPECT_EQ(messages[7].payload, (Bytes{0xE9, 0, 0, 0, 1})) << "Latin-1 is its own keysym";
    EXPECT_EQ(messages[9].payload, (Bytes{0x00, 0xF6, 0x01, 0x01, 1})) << "U+1F600";
    EXPECT_EQ(messages[11].payload, (Bytes{0, 0, 0, 0, 0x88, 0xFF, 0x28, 0x00}));
}

TEST(InputActions, WhatCannotBeReadIsAUsageError) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--move", "10"},
        {"--move", "-1,5"},
        {"--click", "sideways"},
        {"--key", "NoSuchKey"},
        {"--type"},
        {"--type", "\xC3"},
        {"--scroll", "1,40000"},
        {"--jump"},
    };
    for (const auto& options : bad) {
        EXPECT_THROW(inputMessages(options), UsageError) << ::testing::PrintToString(options);
    }
    EXPECT_EQ(inputMessages({"--key", "0x41"})[0].payload, (Bytes{0x41, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace qv::device::cli
