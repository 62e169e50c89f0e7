#include "xdg/exec_line.h"

namespace qvhc {

namespace {

// Splits at unquoted blanks and undoes quoting: double quotes with the
// backslash escapes of " ` $ \, and, as many files in the wild have them,
// single quotes and a backslash before any character outside quotes.
std::optional<std::vector<std::string>> split(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == '"') {
            bool closed = false;
            for (++i; i < exec.size(); ++i) {
                const char q = exec[i];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q == '\\' && i + 1 < exec.size()) {
                    const char next = exec[i + 1];
                    if (next == '"' || next == '`' || next == '$' || next == '\\') {
                        word += next;
                        ++i;
                        continue;
                    }
                }
                word += q;
            }
            if (!closed) {
                return std::nullopt;
            }
        } else if (c == '\'') {
            const size_t close = exec.find('\'', i + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            word += exec.substr(i + 1, close - i - 1);
            i = close;
        } else if (c == '\\' && i + 1 < exec.size()) {
            word += exec[++i];
        } else {
            word += c;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace

std::optional<std::vector<std::string>> ExecLine::expand(std::string_view exec,
                                                         const Fields& fields) {
    std::optional<std::vector<std::string>> words = split(exec);
    if (!words) {
        return std::nullopt;
    }
    std::vector<std::string> argv;
    for (const std::string& word : *words) {
        if (word == "%i") {
            if (!fields.icon.empty()) {
                argv.push_back("--icon");
                argv.push_back(fields.icon);
            }
            continue;
        }
        std::string expanded;
        bool onlyCodes = !word.empty();
        for (size_t i = 0; i < word.size(); ++i) {
            if (word[i] != '%') {
                expanded += word[i];
                onlyCodes = false;
                continue;
            }
            if (i + 1 == word.size()) {
                return std::nullopt;
            }
            switch (word[++i]) {
                case 'f':
                case 'F':
                case 'u':
                case 'U':
                case 'd':
                case 'D':
                case 'n':
                case 'N':
                case 'v':
                case 'm':
                    break;
                case 'i':
                    expanded += fields.icon;
                    break;
                case 'c':
                    expanded += fields.name;
                    onlyCodes = false;
                    break;
                case 'k':
                    expanded += fields.entryPath;
                    onlyCodes = false;
                    break;
                case '%':
                    expanded += '%';
                    onlyCodes = false;
                    break;
                default:
                    return std::nullopt;
            }
        }
        // A word that held only codes for files stands for no argument at
        // all, not for an empty one.
        if (onlyCodes && expanded.empty()) {
            continue;
        }
        argv.push_back(std::move(expanded));
    }
    if (argv.empty() || argv.front().empty()) {
        return std::nullopt;
    }
    return argv;
}

}  // namespace qvhc
