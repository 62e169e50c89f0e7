#pragma once

#include <string>
#include <vector>

#include "service/service_layout.h"

namespace qvsvc {

// The roles that change the machine: install or upgrade the service under
// systemd, remove it, and switch administrator control. Each returns the
// program's exit code.
class Installer {
public:
    static constexpr int kWriteAttempts = 20;
    static constexpr int kWriteRetryMs = 250;
    static constexpr long kMaxProgramSize = 67108863;

    explicit Installer(const ServiceLayout& layout) : layout_(layout) {}

    int install();
    int uninstall();
    int setAdminControl(const char* argument);

    std::string unitText() const;

private:
    // Runs systemctl with the arguments; its exit code, or -1 when it could not run.
    int systemctl(const std::vector<std::string>& arguments) const;
    bool copyProgram(const std::string& source) const;

    const ServiceLayout& layout_;
};

}  // namespace qvsvc
