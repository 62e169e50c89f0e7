#include "linux/machine_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "linux/unique_fd.h"

namespace qvhc {

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

namespace {

// cpuinfo of a few hundred processors is well below this.
constexpr size_t kMaxFileBytes = 8u << 20;

// Resolves "." and ".." by text alone.
std::string tidy(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

}  // namespace

MachineRoot::MachineRoot(std::string root) : root_(std::move(root)) {
    while (!root_.empty() && root_.back() == '/') {
        root_.pop_back();
    }
}

std::string MachineRoot::hostPath(std::string_view path) const {
    return root_ + std::string(path);
}

std::optional<std::string> MachineRoot::read(std::string_view path) const {
    UniqueFd fd(::open(hostPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return std::nullopt;
    }
    std::string text;
    char chunk[16384];
    while (text.size() < kMaxFileBytes) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        text.append(chunk, size_t(n));
    }
    return text;
}

std::string MachineRoot::firstLine(std::string_view path) const {
    const std::optional<std::string> text = read(path);
    if (!text) {
        return {};
    }
    const std::string_view view(*text);
    return std::string(trim(view.substr(0, view.find('\n'))));
}

std::vector<std::string> MachineRoot::list(std::string_view dir) const {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(hostPath(dir).c_str()), ::closedir);
    if (!d) {
        return names;
    }
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view name(e->d_name);
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> MachineRoot::readLink(std::string_view path) const {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(hostPath(path).c_str(), target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target) {
        return std::nullopt;
    }
    return std::string(target, size_t(n));
}

std::string MachineRoot::canonical(std::string_view path) const {
    const std::string tidied = tidy(path);
    std::unique_ptr<char, void (*)(void*)> real(::realpath(hostPath(tidied).c_str(), nullptr),
                                                std::free);
    if (!real) {
        return tidied;
    }
    // Links are resolved on the host; only a result inside the root is a
    // machine path (a fixture's absolute link points outside it).
    std::unique_ptr<char, void (*)(void*)> base(
        ::realpath(root_.empty() ? "/" : root_.c_str(), nullptr), std::free);
    if (!base) {
        return tidied;
    }
    const std::string_view resolved(real.get());
    std::string_view prefix(base.get());
    if (prefix == "/") {
        return std::string(resolved);
    }
    if (resolved == prefix) {
        return "/";
    }
    if (resolved.substr(0, prefix.size()) == prefix && resolved.size() > prefix.size() &&
        resolved[prefix.size()] == '/') {
        return std::string(resolved.substr(prefix.size()));
    }
    return tidied;
}

std::optional<MachineRoot::Capacity> MachineRoot::capacity(const std::string& mount) const {
    struct statvfs s {};
    if (::statvfs(hostPath(mount).c_str(), &s) != 0) {
        return std::nullopt;
    }
    const auto unit = int64_t(s.f_frsize ? s.f_frsize : s.f_bsize);
    return Capacity{int64_t(s.f_blocks) * unit, int64_t(s.f_bavail) * unit};
}

int64_t MachineRoot::pageSize() const {
    const long v = ::sysconf(_SC_PAGESIZE);
    return v > 0 ? v : 4096;
}

int64_t MachineRoot::clockTicksPerSecond() const {
    const long v = ::sysconf(_SC_CLK_TCK);
    return v > 0 ? v : 100;
}

std::string_view MachineRoot::trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> MachineRoot::fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

std::optional<int64_t> MachineRoot::number(std::string_view text) {
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    const size_t digitsStart = i;
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (v > (INT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        v = v * 10 + digit;
    }
    if (i == digitsStart) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

}  // namespace qvhc
