#include "linux/secure_unlock.h"

#include "linux/secure_pipe_client.h"

namespace qvhc {

int32_t sendUnlock(const std::vector<uint8_t>& password) {
    SecurePipeClient client;
    if (client.connect())
        return client.send(SecureMessageType::Unlock, password) ? 1 : -2;
    if (client.lastError() == SecurePipeClient::kServerNotTrusted)
        return -1;
    if (client.lastError() > 0)
        return -2 - (client.lastError() & 0x7fffffff);
    return -2;
}

}  // namespace qvhc
