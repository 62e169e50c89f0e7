#pragma once

#include <string>

namespace qvsvc {

// Verifies a user's password through PAM with the service's own stack
// ("quorlaven-host-unlock", shipped in /etc/pam.d), the same checks the
// lock screen would make.
class PamPasswordCheck {
public:
    static constexpr char kService[] = "quorlaven-host-unlock";

    // password is NUL-terminated UTF-8; it is handed to PAM and kept nowhere.
    static bool verify(const std::string& user, const char* password);
};

}  // namespace qvsvc
