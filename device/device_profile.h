#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "device/handshake_client.h"

namespace qv::device {

// This device's identity, kept in device.json of its config folder: a random
// id, the long-term P-256 signing key the hosts it pairs with remember, and an
// optional "name" (the machine's host name when the file sets none).
class DeviceProfile {
public:
    static constexpr const char* kFileName = "device.json";

    // Reads the identity; creates and stores a new one when there is none yet.
    // A damaged file throws std::runtime_error and is never replaced: a new
    // identity would silently lose every pairing.
    static DeviceProfile loadOrCreate(const std::filesystem::path& dir);
    // Reads the identity; nothing when none was created yet.
    static std::optional<DeviceProfile> load(const std::filesystem::path& dir);

    const DeviceIdentity& identity() const { return identity_; }
    bool created() const { return created_; }

private:
    explicit DeviceProfile(DeviceIdentity identity) : identity_(std::move(identity)) {}

    DeviceIdentity identity_;
    bool created_ = false;
};

// The machine's host name, or empty when it cannot be read.
std::string machineName();

}  // namespace qv::device
