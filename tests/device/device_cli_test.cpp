// The quorlaven-device program itself, for what it must do without a host:
// refusals by the network, the local lists and bad arguments.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "device/device_profile.h"
#include "device/paired_hosts.h"
#include "support/loopback_socket.h"
#include "support/run_command.h"
#include "support/test_paths.h"

namespace qv::device {
namespace {

namespace fs = std::filesystem;

using Result = test::CommandResult;  // standard output and error together

class DeviceCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(binary())) << binary() << " is missing: build quorlaven-device";
        std::string pattern = (fs::temp_directory_path() / "qv-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
    }
    void TearDown() override { fs::remove_all(home_); }

    static fs::path binary() { return qv::test::binPath("quorlaven-device"); }

    // Arguments are test constants without quotes of their own.
    Result run(const std::string& arguments) const {
        const std::string command = "QUORLAVEN_DEVICE_HOME='" + home_.string() + "' '" +
                                    binary().string() + "' " + arguments + " 2>&1";
        return test::runCommand(command);
    }

    fs::path home_;
};

// A loopback socket: bound but not listening (connections are refused), or
// listening and closing every connection at once.
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening) {
        fd_ = test::bindLoopback(SOCK_STREAM, port_);
        EXPECT_GE(fd_, 0);
        if (listening) {
            EXPECT_EQ(::listen(fd_, 4), 0);
            acceptor_ = std::thread([fd = fd_] {
                const int peer = ::accept(fd, nullptr, nullptr);
                if (peer >= 0)
                    ::close(peer);
            });
        }
    }
    ~LoopbackPort() {
        ::shutdown(fd_, SHUT_RDWR);  // wakes the acceptor if nobody came
        if (acceptor_.joinable())
            acceptor_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;
};

TEST_F(DeviceCli, ConnectionRefusedShowsTheSystemText) {
    LoopbackPort closed(false);
    const Result result = run("pair 127.0.0.1:" + std::to_string(closed.port()));
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("Cannot connect to 127.0.0.1:" + std::to_string(closed.port())),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Connection refused"), std::string::npos) << result.output;
    // Nothing was paired.
    EXPECT_TRUE(PairedHosts::load(home_).hosts().empty());
}

TEST_F(DeviceCli, PeerClosingWithoutAnswerIsReported) {
    LoopbackPort dropping(true);
    const Result result = run("pair 127.0.0.1:" + std::to_string(dropping.port()));
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("closed the connection"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Code:"), std::string::npos) << result.output;
}

TEST_F(DeviceCli, ListConnectAndForgetUseTheStore) {
    EXPECT_EQ(run("hosts").output, "No paired hosts.\n");
    Result result = run("connect office");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("No paired host matches \"office\""), std::string::npos)
        << result.output;

    PairedHosts store = PairedHosts::load(home_);
    store.add(PairedHost{"0123abcd", "Office", "192.0.2.7", 47800, Bytes(32, 7), 0});
    store.add(PairedHost{"4567ef01", "Lab", "fe80::1", 47801, Bytes(32, 8), 0});
    store.save();

    result = run("hosts");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("[fe80::1]:47801"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("0123abcd"), std::string::npos) << result.output;
    // The paired secret is never shown (it is 32 bytes of 7 or 8: "BwcH", "CAgI" in Base64).
    EXPECT_EQ(result.output.find("BwcH"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("CAgI"), std::string::npos) << result.output;

    result = run("forget '192.0.2.7:47800'");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Forgot Office"), std::string::npos) << result.output;
    result = run("forget office");
    EXPECT_EQ(result.exitCode, 1) << result.output;
    ASSERT_EQ(PairedHosts::load(home_).hosts().size(), 1u);
    EXPECT_EQ(PairedHosts::load(home_).hosts()[0].id, "4567ef01");
}

TEST_F(DeviceCli, BadArgumentsPrintUsage) {
    for (const char* arguments : {"", "pair", "pair a b", "frobnicate x"}) {
        SCOPED_TRACE(arguments);
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.output.find("Usage: quorlaven-device"), std::string::npos);
    }
    const Result result = run("pair host:99999");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("is not HOST[:PORT]"), std::string::npos) << result.output;
}

TEST_F(DeviceCli, ViewRefusesArgumentsItCannotUse) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"view", 2, "Usage: quorlaven-device"},
        {"view a b", 2, "view takes one host, not \"a\" and \"b\"."},
        {"view office --seconds 0", 2, "--seconds takes a positive whole number, not \"0\"."},
        {"view office --fps 30x", 2, "--fps takes a positive whole number, not \"30x\"."},
        {"view office --display one", 2, "--display takes a number, not \"one\"."},
        {"view office --bitrate", 2, "--bitrate needs a value."},
        {"view office --frobnicate 1", 2, "Unknown option --frobnicate."},
        {"view office --record out.avi", 2, "--record writes .h264, .hevc or .mp4 files"},
        {"view office --record out.hevc", 2, "A .hevc recording needs --hevc."},
        {"view office --hevc --record out.h264", 2, "With --hevc the stream may be HEVC"},
        {"view office --snapshot a.png --record b.mp4", 2, "cannot be used together"},
        {"view office --seconds 3", 1, "No paired host matches \"office\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
}

TEST_F(DeviceCli, ViewOfAPairedHostThatIsNotThereSaysSo) {
    LoopbackPort closed(false);
    DeviceProfile::loadOrCreate(home_);
    PairedHosts store = PairedHosts::load(home_);
    store.add(PairedHost{"0123abcd", "Office", "127.0.0.1", closed.port(), Bytes(32, 7), 0});
    store.save();
    const Result result = run("view office --snapshot x.png");
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("Cannot connect to 127.0.0.1:" + std::to_string(closed.port())),
              std::string::npos)
        << result.output;
}

}  // namespace
}  // namespace qv::device
