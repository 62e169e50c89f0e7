#include "protocol/update_statement.h"

#include <string>

#include "protocol/labels.h"

namespace qv {

Bytes updateStatement(std::int64_t build, std::string_view sha256) {
    std::string message(labels::kUpdateDomain);
    message += std::to_string(build);
    message += '\n';
    message += sha256;
    return Bytes(message.begin(), message.end());
}

bool isSha256Text(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace qv
