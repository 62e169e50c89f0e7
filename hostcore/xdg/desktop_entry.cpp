#include "xdg/desktop_entry.h"

#include <algorithm>

namespace qvhc {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The escapes of string values: \s \n \t \r \\. Any other backslash stays
// as written, so that the quoting of Exec, which has escapes of its own,
// still sees it.
std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const char next = value[i + 1];
        switch (next) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += '\\';
                out += next;
                break;
        }
        ++i;
    }
    return out;
}

// Lists are separated by semicolons, "\;" being a literal one.
std::vector<std::string> unescapeList(std::string_view value) {
    std::vector<std::string> items;
    std::string current;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            current += ';';
            ++i;
        } else if (value[i] == ';') {
            items.push_back(unescape(current));
            current.clear();
        } else {
            current += value[i];
        }
    }
    if (!current.empty()) {
        items.push_back(unescape(current));
    }
    return items;
}

// GLib and older files write 1 and 0 as well.
bool parseBool(std::string_view value) {
    return value == "true" || value == "1";
}

// Keeps the value of a localised key whose suffix ranks best; rank
// suffixes.size() is the unlocalised key, the last resort.
struct Localised {
    std::string value;
    size_t rank = SIZE_MAX;

    void offer(std::string_view suffix, std::string_view raw,
               const std::vector<std::string>& suffixes) {
        size_t r = suffixes.size();
        if (!suffix.empty()) {
            auto it = std::find(suffixes.begin(), suffixes.end(), suffix);
            if (it == suffixes.end()) {
                return;
            }
            r = size_t(it - suffixes.begin());
        }
        if (r <= rank) {
            rank = r;
            value = unescape(raw);
        }
    }
};

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text,
                                                const std::vector<std::string>& localeSuffixes) {
    DesktopEntry entry;
    Localised name;
    Localised icon;
    bool inGroup = false;
    bool seenGroup = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (inGroup) {
                break;  // the group ended; other groups are actions and extensions
            }
            inGroup = line == "[Desktop Entry]";
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup) {
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        std::string_view suffix;
        if (size_t open = key.find('['); open != std::string_view::npos) {
            if (key.back() != ']') {
                continue;
            }
            suffix = key.substr(open + 1, key.size() - open - 2);
            key = key.substr(0, open);
            if (suffix.empty()) {
                continue;
            }
        }
        if (key == "Name") {
            name.offer(suffix, value, localeSuffixes);
        } else if (key == "Icon") {
            icon.offer(suffix, value, localeSuffixes);
        } else if (!suffix.empty()) {
            continue;
        } else if (key == "Type") {
            entry.type = unescape(value);
        } else if (key == "Exec") {
            entry.exec = unescape(value);
        } else if (key == "TryExec") {
            entry.tryExec = unescape(value);
        } else if (key == "Path") {
            entry.path = unescape(value);
        } else if (key == "NoDisplay") {
            entry.noDisplay = parseBool(value);
        } else if (key == "Hidden") {
            entry.hidden = parseBool(value);
        } else if (key == "Terminal") {
            entry.terminal = parseBool(value);
        } else if (key == "OnlyShowIn") {
            entry.onlyShowIn = unescapeList(value);
        } else if (key == "NotShowIn") {
            entry.notShowIn = unescapeList(value);
        }
    }
    if (!seenGroup) {
        return std::nullopt;
    }
    entry.name = std::move(name.value);
    entry.icon = std::move(icon.value);
    return entry;
}

bool DesktopEntry::showsIn(const std::vector<std::string>& currentDesktops) const {
    auto listed = [&](const std::vector<std::string>& list) {
        return std::any_of(currentDesktops.begin(), currentDesktops.end(), [&](const auto& d) {
            return std::find(list.begin(), list.end(), d) != list.end();
        });
    };
    if (!onlyShowIn.empty() && !listed(onlyShowIn)) {
        return false;
    }
    return !listed(notShowIn);
}

}  // namespace qvhc
