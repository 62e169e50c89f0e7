#pragma once

#include <optional>
#include <string>

namespace qvhc {

// The lock-screen service's settings file: "Key=Value" lines, written by the
// service as root and readable by everyone (the socket suffix in "Pipe" is
// how clients find the helper; it grants nothing by itself).
class ServiceSettings {
public:
    static constexpr char kDefaultFile[] = "/etc/quorlaven/host-service.conf";
    static constexpr char kPipe[] = "Pipe";
    static constexpr char kAdminControl[] = "AdminControl";

    // The file in use: QUORLAVEN_SERVICE_SETTINGS (tests) or the default.
    static std::string file();

    explicit ServiceSettings(std::string file) : file_(std::move(file)) {}

    // The value of the first line "key=…"; none when the file or key is missing.
    std::optional<std::string> read(const std::string& key) const;
    // Replaces (or adds) the key's line and keeps every other line. The file
    // is rewritten through a temporary file and a rename, so a reader never
    // sees half of it; its folder is created when missing.
    bool write(const std::string& key, const std::string& value) const;

private:
    std::string file_;
};

}  // namespace qvhc
