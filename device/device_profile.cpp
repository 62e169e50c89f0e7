#include "device/device_profile.h"

#include "protocol/hex.h"

#include <unistd.h>

#include <stdexcept>

#include "device/config_files.h"
#include "protocol/base64.h"
#include "protocol/hashes.h"
#include "protocol/json_util.h"

namespace qv::device {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOs = "linux";

std::runtime_error damaged(const fs::path& file, const std::string& why) {
    return std::runtime_error(file.string() + " is damaged (" + why +
                              "). Move it aside to create a new device identity; hosts "
                              "paired with the old one must then be paired again.");
}

DeviceIdentity parseIdentity(const fs::path& file, const std::string& text) {
    const std::optional<Json> json = parseJsonObject(asBytes(text));
    if (!json)
        throw damaged(file, "not a JSON object");
    const auto id = json->find("id");
    if (id == json->end() || !id->is_string() || id->get_ref<const std::string&>().empty() ||
        utf16Length(id->get_ref<const std::string&>()) > 64)
        throw damaged(file, "bad id");
    const auto key = json->find("key");
    std::optional<Bytes> scalar;
    if (key != json->end() && key->is_string())
        scalar = base64Decode(key->get_ref<const std::string&>());
    if (!scalar)
        throw damaged(file, "bad key");
    std::optional<P256KeyPair> signingKey;
    try {
        signingKey.emplace(P256KeyPair::fromPrivateKey(*scalar));
    } catch (const std::invalid_argument&) {
        throw damaged(file, "bad key");
    }
    std::string name;
    if (const auto it = json->find("name"); it != json->end() && it->is_string())
        name = it->get<std::string>();
    if (name.empty())
        name = machineName();
    return DeviceIdentity{id->get<std::string>(), std::move(*signingKey), std::move(name), kOs};
}

}  // namespace

std::string machineName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::optional<DeviceProfile> DeviceProfile::load(const fs::path& dir) {
    const fs::path file = dir / kFileName;
    std::optional<std::string> text = readFileIfExists(file);
    if (!text)
        return std::nullopt;
    return DeviceProfile(parseIdentity(file, *text));
}

DeviceProfile DeviceProfile::loadOrCreate(const fs::path& dir) {
    ensurePrivateDir(dir);
    // Two first runs at once must not each create an identity.
    FolderLock lock(dir);
    if (std::optional<DeviceProfile> existing = load(dir))
        return std::move(*existing);

    DeviceIdentity identity{toHex(randomBytes(16)), P256KeyPair::generate(), machineName(), kOs};
    const Json json{{"id", identity.id},
                    {"key", base64Encode(identity.signingKey.privateKey())},
                    {"os", identity.os}};
    writePrivateFile(dir / kFileName, json.dump(1) + "\n");
    DeviceProfile profile(std::move(identity));
    profile.created_ = true;
    return profile;
}

}  // namespace qv::device
