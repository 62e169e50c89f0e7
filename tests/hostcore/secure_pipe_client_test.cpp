#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "linux/secure_pipe_client.h"
#include "linux/unique_fd.h"
#include "secure_message.h"

namespace {

using qvhc::SecureMessageType;
using qvhc::SecurePipeClient;
using qvhc::UniqueFd;

constexpr char kSuffix[] = "0123456789ABCDEF0123456789ABCDEF";

UniqueFd listenAt(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 4) != 0) {
        return UniqueFd();
    }
    return fd;
}

// A helper's place with a manual clock; the test plays the helper (as root,
// which is how these tests run) or an impostor.
class SecurePipeClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvpipe-XXXXXX";
        dir = mkdtemp(pattern);
        chmod(dir.c_str(), 0777);
        socketPath = qvhc::SecureChannelPlace::socketPath(dir, "7", kSuffix);
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    void writeSuffix() { std::ofstream(dir + "/settings") << "AdminControl=0\nPipe=" << kSuffix << "\n"; }
    SecurePipeClient client() {
        return SecurePipeClient({dir + "/settings", dir}, [] { return std::string("7"); }, [this] { return now; });
    }

    std::string dir;
    std::string socketPath;
    int64_t now = 5000;
};

TEST_F(SecurePipeClientTest, WithoutAServiceItFailsWithNoSystemError) {
    auto c = client();
    EXPECT_FALSE(c.connect());
    EXPECT_EQ(c.lastError(), 0);
}

TEST_F(SecurePipeClientTest, AttemptsAreAtLeastOneSecondApart) {
    writeSuffix();
    auto c = client();
    EXPECT_FALSE(c.connect());
    EXPECT_EQ(c.lastError(), ENOENT);
    UniqueFd helper = listenAt(socketPath);
    ASSERT_TRUE(helper.valid());
    now += 999;
    EXPECT_FALSE(c.connect()) << "tried again within the second";
    now += 1;
    EXPECT_TRUE(c.connect());
    EXPECT_EQ(c.lastError(), 0);
}

TEST_F(SecurePipeClientTest, OnlyAHelperRunningAsRootBehindARootSocketIsUsed) {
    writeSuffix();
    {
        // A root listener whose socket file someone else owns.
        UniqueFd helper = listenAt(socketPath);
        ASSERT_EQ(chown(socketPath.c_str(), 65534, 65534), 0);
        auto c = client();
        EXPECT_FALSE(c.connect());
        EXPECT_EQ(c.lastError(), SecurePipeClient::kServerNotTrusted);
        unlink(socketPath.c_str());
    }
    {
        // Another user's listener whose file was then given to root.
        const std::string ready = dir + "/ready";
        std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c \"import socket,time,sys;"
                     "s=socket.socket(socket.AF_UNIX);s.bind('" + socketPath + "');s.listen();"
                     "open('" + ready + "','w').close();time.sleep(20)\" & echo $! > " + dir + "/pid")
                        .c_str());
        for (int i = 0; i < 250 && access(ready.c_str(), F_OK) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(chown(socketPath.c_str(), 0, 0), 0);
        auto c = client();
        EXPECT_FALSE(c.connect());
        EXPECT_EQ(c.lastError(), SecurePipeClient::kServerNotTrusted);
        std::system(("kill $(cat " + dir + "/pid)").c_str());
    }
    {
        unlink(socketPath.c_str());
        UniqueFd helper = listenAt(socketPath);
        auto c = client();
        EXPECT_TRUE(c.connect());
    }
}

TEST_F(SecurePipeClientTest, RequestsAreFramedAndAReplyOfAnotherTypeClosesTheConnection) {
    writeSuffix();
    UniqueFd helper = listenAt(socketPath);
    auto c = client();
    ASSERT_TRUE(c.connect());
    UniqueFd server(::accept(helper.get(), nullptr, nullptr));
    ASSERT_TRUE(c.send(SecureMessageType::Fetch, {0x10, 0x27, 0, 0}));
    uint8_t bytes[9] = {};
    ASSERT_EQ(::recv(server.get(), bytes, sizeof bytes, MSG_WAITALL), 9);
    const uint8_t expected[9] = {2, 4, 0, 0, 0, 0x10, 0x27, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));

    ASSERT_TRUE(qvhc::writeSecureMessage(server.get(), 1, {1, 2, 3}));
    std::vector<uint8_t> reply;
    EXPECT_FALSE(c.receive(SecureMessageType::Fetch, &reply));
    EXPECT_FALSE(c.connected());
}

// A hung helper: the reply may take the wait the request asked for plus the
// I/O limit, a write into a helper that stopped reading only the limit;
// then the connection is closed and the caller goes on.
TEST_F(SecurePipeClientTest, AHelperThatHangsIsGivenUpOnAfterTheAskedWaitAndTheLimit) {
    writeSuffix();
    UniqueFd helper = listenAt(socketPath);
    SecurePipeClient c(
        {dir + "/settings", dir}, [] { return std::string("7"); }, [this] { return now; }, 100);
    using Clock = std::chrono::steady_clock;
    auto elapsedMs = [](Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };

    ASSERT_TRUE(c.connect());
    UniqueFd server(::accept(helper.get(), nullptr, nullptr));
    ASSERT_TRUE(c.send(SecureMessageType::Fetch, {0xc8, 0, 0, 0}));
    std::vector<uint8_t> reply;
    auto start = Clock::now();
    EXPECT_FALSE(c.receive(SecureMessageType::Fetch, &reply, 200));
    EXPECT_GE(elapsedMs(start), 250);
    EXPECT_LT(elapsedMs(start), 3000);
    EXPECT_FALSE(c.connected());

    now += SecurePipeClient::kRetrySpacingMs;
    ASSERT_TRUE(c.connect());
    UniqueFd reader(::accept(helper.get(), nullptr, nullptr));
    const std::vector<uint8_t> big(60000, 1);
    start = Clock::now();
    bool sent = true;
    for (int i = 0; i < 1000 && sent; ++i) {
        sent = c.send(SecureMessageType::Key, big);
    }
    EXPECT_FALSE(sent);
    EXPECT_LT(elapsedMs(start), 3000);
    EXPECT_FALSE(c.connected());
}

TEST(SecureMessageTest, ALengthAboveTheLimitIsRefusedBeforeReadingThePayload) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    UniqueFd a(pair[0]), b(pair[1]);
    const struct {
        uint32_t length;
        qvhc::SecureRead outcome;
    } cases[] = {{65536, qvhc::SecureRead::Message}, {65537, qvhc::SecureRead::TooLong}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> payload(c.length == 65536 ? c.length : 0, 7);
        const uint8_t header[5] = {9, uint8_t(c.length), uint8_t(c.length >> 8), uint8_t(c.length >> 16), 0};
        ASSERT_EQ(::write(a.get(), header, 5), 5);
        std::thread writer([&] {
            if (!payload.empty()) {
                (void)!::write(a.get(), payload.data(), payload.size());
            }
        });
        qvhc::SecureMessage message;
        EXPECT_EQ(qvhc::readSecureMessage(b.get(), qvhc::kSecureRequestLimit, &message), c.outcome) << c.length;
        writer.join();
        if (c.outcome == qvhc::SecureRead::Message) {
            EXPECT_EQ(message.type, 9);
            EXPECT_EQ(message.payload.size(), 65536u);
        }
    }
}

}  // namespace
