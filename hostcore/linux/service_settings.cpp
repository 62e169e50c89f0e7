#include "linux/service_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace qvhc {

std::string ServiceSettings::file() {
    const char* overridden = std::getenv("QUORLAVEN_SERVICE_SETTINGS");
    return overridden && *overridden ? overridden : kDefaultFile;
}

std::optional<std::string> ServiceSettings::read(const std::string& key) const {
    std::ifstream in(file_);
    std::string line;
    const std::string prefix = key + "=";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return line.substr(prefix.size());
        }
    }
    return std::nullopt;
}

bool ServiceSettings::write(const std::string& key, const std::string& value) const {
    std::vector<std::string> lines;
    {
        std::ifstream in(file_);
        std::string line;
        const std::string prefix = key + "=";
        while (std::getline(in, line)) {
            if (line.compare(0, prefix.size(), prefix) != 0) {
                lines.push_back(line);
            }
        }
    }
    lines.push_back(key + "=" + value);
    std::ostringstream text;
    for (const std::string& line : lines) {
        text << line << '\n';
    }
    const std::string content = text.str();

    const std::string::size_type slash = file_.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        ::mkdir(file_.substr(0, slash).c_str(), 0755);
    }
    const std::string temporary = file_ + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, 0644) == 0 &&
              ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
              ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace qvhc
