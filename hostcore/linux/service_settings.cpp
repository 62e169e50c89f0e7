#include "linux/service_settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "linux/atomic_file.h"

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
    const std::string::size_type slash = file_.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        ::mkdir(file_.substr(0, slash).c_str(), 0755);
    }
    // The service and the administrator's switch both change this file:
    // each reads, changes and writes it under the lock, so neither loses
    // the other's line.
    const FileLock lock(file_);
    if (!lock.locked()) {
        return false;
    }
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
    return replaceFile(file_, content.data(), content.size(), 0644);
}

}  // namespace qvhc
