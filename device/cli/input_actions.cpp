#include "device/cli/input_actions.h"

#include <map>
#include <string_view>

#include "device/cli/arguments.h"
#include "device/cli/errors.h"
#include "protocol/json_util.h"
#include "protocol/message_type.h"

namespace qv::device::cli {

namespace {

constexpr std::uint8_t kLeft = 1;
constexpr std::uint8_t kMiddle = 2;
constexpr std::uint8_t kRight = 4;

// The keys the host knows by name (X11 keysyms).
const std::map<std::string_view, std::uint32_t> kKeyNames = {
    {"space", 0x20},       {"BackSpace", 0xFF08}, {"Tab", 0xFF09},     {"Return", 0xFF0D},
    {"Escape", 0xFF1B},    {"Home", 0xFF50},      {"Left", 0xFF51},    {"Up", 0xFF52},
    {"Right", 0xFF53},     {"Down", 0xFF54},      {"Page_Up", 0xFF55}, {"Page_Down", 0xFF56},
    {"End", 0xFF57},       {"Insert", 0xFF63},    {"Delete", 0xFFFF},  {"Shift_L", 0xFFE1},
    {"Control_L", 0xFFE3}, {"Alt_L", 0xFFE9},     {"Super_L", 0xFFEB}, {"F1", 0xFFBE},
    {"F2", 0xFFBF},        {"F3", 0xFFC0},        {"F4", 0xFFC1},      {"F5", 0xFFC2},
    {"F10", 0xFFC7},       {"F11", 0xFFC8},       {"F12", 0xFFC9},     {"Menu", 0xFF67},
};

void put16(Bytes& out, int value) {
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}

// "A,B" as two whole numbers within [low, high].
std::pair<int, int> pairArgument(const std::string& option, const std::string& text, int low,
                                 int high) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        throw UsageError(option + " wants two numbers, as in " + option + " 10,20");
    const std::int64_t a = integerArgument(option, text.substr(0, comma), false);
    const std::int64_t b = integerArgument(option, text.substr(comma + 1), false);
    if (a < low || a > high || b < low || b > high) {
        throw UsageError(option + " takes numbers from " + std::to_string(low) + " to " +
                         std::to_string(high));
    }
    return {int(a), int(b)};
}

std::uint32_t keyArgument(const std::string& text) {
    if (const auto named = kKeyNames.find(text); named != kKeyNames.end())
        return named->second;
    try {
        std::size_t used = 0;
        const unsigned long value = std::stoul(text, &used, 0);
        if (used == text.size() && value <= 0xFFFFFFFFul)
            return std::uint32_t(value);
    } catch (const std::exception&) {
    }
    throw UsageError(
        "--key takes a keysym number (0x41) or a key name (Return, Tab, Left ...), "
        "not " +
        text);
}

// The code points of UTF-8 text; throws UsageError for malformed text.
std::u32string codePoints(const std::string& text) {
    if (!isValidUtf8(asBytes(text)))
        throw UsageError("--type wants UTF-8 text");
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80    ? 0
                          : lead >= 0xF0 ? 3
                          : lead >= 0xE0 ? 2
                          : lead >= 0xC0 ? 1
                                         : -1;
        if (extra < 0 || (extra > 0 && i + std::size_t(extra) >= text.size()))
            throw UsageError("--type wants UTF-8 text");
        char32_t cp = extra == 0 ? lead : char32_t(lead & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80)
                throw UsageError("--type wants UTF-8 text");
            cp = (cp << 6) | (next & 0x3F);
        }
        out.push_back(cp);
        i += std::size_t(extra) + 1;
    }
    return out;
}

}  // namespace

InputMessage pointerMessage(int x, int y, std::uint8_t buttons) {
    Bytes p;
    put16(p, x);
    put16(p, y);
    p.push_back(buttons);
    return {msg::kPointerEvent, std::move(p)};
}

InputMessage keyMessage(std::uint32_t keysym, bool down) {
    Bytes p;
    put32(p, keysym);
    p.push_back(down ? 1 : 0);
    return {msg::kKeyEvent, std::move(p)};
}

InputMessage scrollMessage(int dx, int dy) {
    Bytes p(4, 0);  // a position nothing reads
    put16(p, dx);
    put16(p, dy);
    return {msg::kScrollEvent, std::move(p)};
}

std::uint32_t keysymOf(char32_t c) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF))
        return std::uint32_t(c);
    return 0x01000000u + std::uint32_t(c);
}

std::vector<InputMessage> inputMessages(const std::vector<std::string>& options) {
    std::vector<InputMessage> messages;
    int x = 0, y = 0;
    auto pointer = [&](std::uint8_t buttons) { messages.push_back(pointerMessage(x, y, buttons)); };
    auto key = [&](std::uint32_t keysym, bool down) {
        messages.push_back(keyMessage(keysym, down));
    };
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        const bool hasValue = i + 1 < options.size() && options[i + 1].rfind("--", 0) != 0;
        auto value = [&]() -> const std::string& {
            if (!hasValue)
                throw UsageError(option + " needs a value");
            return options[++i];
        };
        if (option == "--move") {
            std::tie(x, y) = pairArgument(option, value(), 0, 65535);
            pointer(0);
        } else if (option == "--click") {
            std::uint8_t button = kLeft;
            if (hasValue) {
                const std::string& which = value();
                button = which == "left"     ? kLeft
                         : which == "right"  ? kRight
                         : which == "middle" ? kMiddle
                                             : 0;
                if (!button)
                    throw UsageError("--click takes left, right or middle, not " + which);
            }
            pointer(button);
            pointer(0);
        } else if (option == "--key") {
            const std::uint32_t keysym = keyArgument(value());
            key(keysym, true);
            key(keysym, false);
        } else if (option == "--type") {
            for (char32_t c : codePoints(value())) {
                key(keysymOf(c), true);
                key(keysymOf(c), false);
            }
        } else if (option == "--scroll") {
            const auto [dx, dy] = pairArgument(option, value(), -32768, 32767);
            messages.push_back(scrollMessage(dx, dy));
        } else {
            throw UsageError("unknown input option " + option);
        }
    }
    if (messages.empty())
        throw UsageError("input needs at least one of --move, --click, --key, --type, --scroll");
    return messages;
}

}  // namespace qv::device::cli
