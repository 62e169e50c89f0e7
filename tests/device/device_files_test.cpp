#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "device/config_files.h"
#include "device/device_profile.h"
#include "device/endpoint.h"
#include "device/paired_hosts.h"
#include "protocol/p256.h"

namespace qv::device {
namespace {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "qv-device-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DeviceConfigDir, Precedence) {
    {
        ScopedEnv home("QUORLAVEN_DEVICE_HOME", "/a/device");
        ScopedEnv xdg("XDG_CONFIG_HOME", "/b/config");
        EXPECT_EQ(deviceConfigDir(), fs::path("/a/device"));
    }
    {
        ScopedEnv home("QUORLAVEN_DEVICE_HOME", "");
        ScopedEnv xdg("XDG_CONFIG_HOME", "/b/config");
        EXPECT_EQ(deviceConfigDir(), fs::path("/b/config/quorlaven-device"));
    }
    {
        ScopedEnv home("QUORLAVEN_DEVICE_HOME", nullptr);
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv user("HOME", "/c/user");
        EXPECT_EQ(deviceConfigDir(), fs::path("/c/user/.config/quorlaven-device"));
    }
}

TEST(DeviceProfile, CreatedOncePrivatelyThenReused) {
    TempFolder temp;
    const fs::path dir = temp.path() / "nested" / "quorlaven-device";
    const DeviceProfile first = DeviceProfile::loadOrCreate(dir);
    EXPECT_TRUE(first.created());
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(dir / DeviceProfile::kFileName), 0600u);
    EXPECT_EQ(first.identity().id.size(), 32u);
    EXPECT_EQ(first.identity().id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(first.identity().os, "linux");
    EXPECT_EQ(first.identity().name, machineName());

    const DeviceProfile second = DeviceProfile::loadOrCreate(dir);
    EXPECT_FALSE(second.created());
    EXPECT_EQ(second.identity().id, first.identity().id);
    EXPECT_EQ(second.identity().signingKey.publicKey(), first.identity().signingKey.publicKey());
    // The stored key still signs for the public key hosts remember.
    const Bytes message = {1, 2, 3};
    EXPECT_TRUE(ecdsaP256Verify(first.identity().signingKey.publicKey(), message,
                                second.identity().signingKey.sign(message)));
    // Nothing but the profile and the lock is left in the folder.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path().filename() == DeviceProfile::kFileName ||
                    entry.path().filename() == ".lock")
            << entry.path();
}

TEST(DeviceProfile, NameFromFileAndDamagedFileKept) {
    TempFolder temp;
    const fs::path file = temp.path() / DeviceProfile::kFileName;
    const std::string key = "HD9qK52Of2BRQjMkFQb36NnKsKGSg3RlVkc4KRCqu8w=";
    writeText(file, R"({"id":"abc","key":")" + key + R"(","name":"Lab laptop"})");
    EXPECT_EQ(DeviceProfile::loadOrCreate(temp.path()).identity().name, "Lab laptop");

    for (const std::string& damaged : {
             std::string("not json"),
             std::string(R"({"key":")" + key + R"("})"),   // no id
             std::string(R"({"id":"abc","key":"AAAA"})"),  // key too short
             std::string(R"({"id":"abc","key":")" + std::string(43, 'A') + "=\"}"),  // zero
         }) {
        SCOPED_TRACE(damaged);
        writeText(file, damaged);
        EXPECT_THROW(DeviceProfile::loadOrCreate(temp.path()), std::runtime_error);
        EXPECT_EQ(readAll(file), damaged);
    }
}

PairedHost sampleHost(const std::string& id, const std::string& name, const std::string& address) {
    return PairedHost{
        id, name, address, 47800, Bytes(32, static_cast<std::uint8_t>(id[0])), 1700000000123};
}

TEST(PairedHosts, RoundTripReplaceAndForget) {
    TempFolder temp;
    const fs::path dir = temp.path() / "device";
    EXPECT_TRUE(PairedHosts::load(dir).hosts().empty());  // no file yet

    PairedHosts store = PairedHosts::load(dir);
    store.add(sampleHost("h1", "Office PC", "192.168.1.20"));
    PairedHost v6 = sampleHost("h2", "Studio", "fe80::1%eth0");
    v6.port = 47900;
    store.add(v6);
    store.save();
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(dir / PairedHosts::kFileName), 0600u);

    PairedHosts loaded = PairedHosts::load(dir);
    ASSERT_EQ(loaded.hosts().size(), 2u);
    const PairedHost& back = loaded.hosts()[1];
    EXPECT_EQ(back.id, "h2");
    EXPECT_EQ(back.name, "Studio");
    EXPECT_EQ(back.address, "fe80::1%eth0");
    EXPECT_EQ(back.port, 47900);
    EXPECT_EQ(back.secret, v6.secret);
    EXPECT_EQ(back.pairedAt, 1700000000123);

    // Pairing again with the same host leaves one entry, with the new secret.
    PairedHost again = sampleHost("h1", "Office PC", "office.local");
    again.secret = Bytes(32, 0xEE);
    loaded.add(again);
    ASSERT_EQ(loaded.hosts().size(), 2u);
    EXPECT_EQ(loaded.hosts()[1].secret, again.secret);

    EXPECT_TRUE(loaded.remove("h1"));
    EXPECT_FALSE(loaded.remove("h1"));
    loaded.save();
    const PairedHosts after = PairedHosts::load(dir);
    ASSERT_EQ(after.hosts().size(), 1u);
    EXPECT_EQ(after.hosts()[0].id, "h2");
}

TEST(PairedHosts, FindByIdNameOrAddress) {
    TempFolder temp;
    PairedHosts store = PairedHosts::load(temp.path());
    store.add(sampleHost("aa11", "Office PC", "192.168.1.20"));
    store.add(sampleHost("bb22", "office pc", "192.168.1.21"));
    store.add(sampleHost("cc33", "aa11", "kitchen.local"));
    using Found = std::vector<std::size_t>;
    EXPECT_EQ(store.find("aa11"), Found{0});  // an id wins over a name
    EXPECT_EQ(store.find("OFFICE PC"), (Found{0, 1}));
    EXPECT_EQ(store.find("Kitchen.LOCAL"), Found{2});
    EXPECT_EQ(store.find("192.168.1.21"), Found{1});
    EXPECT_EQ(store.find("192.168.1.2"), Found{});
    EXPECT_EQ(store.find(""), Found{});
}

TEST(PairedHosts, DamagedFileIsRefusedAndKept) {
    TempFolder temp;
    const fs::path file = temp.path() / PairedHosts::kFileName;
    const std::string good = R"({"id":"h","name":"n","address":"a","port":47800,"secret":")" +
                             std::string(43, 'A') + "=\"";
    for (const std::string& damaged : {
             std::string("{\"id\":\"h\"}"),  // not an array
             std::string("[") + good + ",\"port\":0}]",
             std::string("[") + R"({"id":"h","address":"a","port":1,"secret":"AAAA"}])",
             std::string("[") + R"({"id":"h","address":"a","port":1,"secret":"!!"}])",
             std::string("[") + R"({"address":"a","port":1,"secret":")" + std::string(43, 'A') +
                 "=\"}]",
         }) {
        SCOPED_TRACE(damaged);
        writeText(file, damaged);
        EXPECT_THROW(PairedHosts::load(temp.path()), std::runtime_error);
        EXPECT_EQ(readAll(file), damaged);
    }
    writeText(file, "[" + good + "}]");
    EXPECT_EQ(PairedHosts::load(temp.path()).hosts().size(), 1u);
}

TEST(Endpoint, Parse) {
    const struct {
        const char* text;
        std::optional<Endpoint> expected;
    } cases[] = {
        {"192.168.1.5", Endpoint{"192.168.1.5", std::nullopt}},
        {"192.168.1.5:47801", Endpoint{"192.168.1.5", 47801}},
        {"office.local:1", Endpoint{"office.local", 1}},
        {"[fe80::1%eth0]:65535", Endpoint{"fe80::1%eth0", 65535}},
        {"[::1]", Endpoint{"::1", std::nullopt}},
        {"fe80::1", Endpoint{"fe80::1", std::nullopt}},  // bare IPv6 takes no port
        {"", std::nullopt},
        {":47800", std::nullopt},
        {"host:", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:12a", std::nullopt},
        {"host:-1", std::nullopt},
        {"[::1", std::nullopt},
        {"[]:47800", std::nullopt},
        {"[::1]47800", std::nullopt},
        {"a]b", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Endpoint> got = parseEndpoint(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->host, c.expected->host);
            EXPECT_EQ(got->port, c.expected->port);
        }
    }
    EXPECT_EQ(formatEndpoint("fe80::1", 47800), "[fe80::1]:47800");
    EXPECT_EQ(formatEndpoint("office.local", 47800), "office.local:47800");
}

}  // namespace
}  // namespace qv::device
