// The UDP endpoint as the application drives it: through the exports of the
// loaded library, with plain sockets on the loopback interface as the devices
// at the other end.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host_core_library.h"
#include "linux/unique_fd.h"

using namespace qvtest;
using qvhc::UniqueFd;

namespace {

// Address bytes in network order, 4 or 16 of them, as udpSend takes them together with their
// length.
const uint8_t kLoopback4[4] = {127, 0, 0, 1};
const uint8_t kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps its own books; it checks leaks itself.
constexpr bool kHeapCountsUsable = false;
#else
constexpr bool kHeapCountsUsable = true;
#endif

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::vector<uint8_t> bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Returns the length of the structure for the family, which bind, connect and sendto need beside
// the pointer. The port is given in host order and stored in network order. The text must be a
// numeric address of the same family, as no names are resolved.
socklen_t makeAddress(int family, const char* text, uint16_t port, sockaddr_storage* out) {
    *out = sockaddr_storage{};
    if (family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(out);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        inet_pton(AF_INET, text, &a->sin_addr);
        return sizeof(sockaddr_in);
    }
    auto* a = reinterpret_cast<sockaddr_in6*>(out);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    inet_pton(AF_INET6, text, &a->sin6_addr);
    return sizeof(sockaddr_in6);
}

// A plain UDP socket bound to text:port (port 0: any free one); invalid when
// the bind fails. An IPv6 socket takes IPv4 too when v6only is false.
UniqueFd bindUdp(int family, const char* text, uint16_t port, bool v6only = true) {
    UniqueFd fd(socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return {};
    }
    if (family == AF_INET6) {
        // Has to be set before bind. With it on, an IPv6 wildcard socket leaves the same port
        // number free for an IPv4 socket, which freePort and the tests with a blocked family
        // depend on.
        const int on = v6only ? 1 : 0;
        setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    sockaddr_storage address;
    const socklen_t length = makeAddress(family, text, port, &address);
    if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
        return {};
    }
    return fd;
}

// Reads back the number the kernel chose when a socket was bound to port 0, in host order.
uint16_t localPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address.ss_family == AF_INET
               ? ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port)
               : ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

// A device's socket on the loopback interface.
struct Peer {
    UniqueFd fd;
    // In host order; stays 0 when the bind failed.
    uint16_t port = 0;
};

// On failure the returned peer has an invalid descriptor and port 0, which lets bindPeerNear go on
// to the next number.
Peer bindPeer(int family, const char* text, uint16_t port = 0) {
    Peer p;
    p.fd = bindUdp(family, text, port);
    if (p.fd.valid()) {
        p.port = localPort(p.fd.get());
        // Room for a whole queue of small datagrams read only at the end.
        const int size = 4 * 1024 * 1024;
        setsockopt(p.fd.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    return p;
}

// Bound to preferred if it is free, else to the next free port after it.
Peer bindPeerNear(int family, const char* text, uint16_t preferred) {
    // Tries 200 numbers at most, so 50000 may end up as anything to 50199. Callers therefore use
    // the port of the returned peer, not the one they asked for.
    for (uint16_t port = preferred; port < preferred + 200; ++port) {
        Peer p = bindPeer(family, text, port);
        if (p.fd.valid()) {
            return p;
        }
    }
    return {};
}

// A port that both families can bind at this moment.
uint16_t freePort() {
    // The kernel picks a port that is free on IPv4, and the same number is then tried on IPv6,
    // where it may be taken. Both sockets close on the way out, which leaves the number available
    // to udpOpen.
    for (int attempt = 0; attempt < 100; ++attempt) {
        UniqueFd four = bindUdp(AF_INET, "0.0.0.0", 0);
        if (!four.valid()) {
            continue;
        }
        const uint16_t port = localPort(four.get());
        UniqueFd six = bindUdp(AF_INET6, "::", port);
        if (six.valid()) {
            return port;
        }
    }
    ADD_FAILURE() << "no UDP port free on both families";
    return 0;
}

// A port on which nothing listens, so datagrams to it draw ICMP port-unreachable.
uint16_t closedPort(int family, const char* text) {
    // Binding finds an unused number, and the socket closes again on return. The result is 0 when
    // the bind failed.
    UniqueFd fd = bindUdp(family, text, 0);
    return fd.valid() ? localPort(fd.get()) : 0;
}

// A failed assertion leaves only this helper, so the test goes on and usually fails again at its
// next wait. An empty payload still sends a datagram, of length zero.
void sendFrom(int fd, int family, const char* text, uint16_t port,
              const std::vector<uint8_t>& payload) {
    sockaddr_storage address;
    const socklen_t length = makeAddress(family, text, port, &address);
    ASSERT_EQ(sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&address),
                     length),
              ssize_t(payload.size()));
}

// No value means that nothing came within the timeout or that reading failed; an empty vector
// would be an empty datagram. Tests use the first to show that nothing was sent, so the timeout is
// also how long they watch.
std::optional<std::vector<uint8_t>> receiveFrom(int fd, int timeoutMs,
                                                uint16_t* fromPort = nullptr) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) {
        return std::nullopt;
    }
    // Larger than the biggest payload UDP can carry, so a datagram is not cut short and its size
    // can be compared.
    std::vector<uint8_t> buffer(70000);
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
        return std::nullopt;
    }
    if (fromPort) {
        *fromPort = from.ss_family == AF_INET
                        ? ntohs(reinterpret_cast<sockaddr_in*>(&from)->sin_port)
                        : ntohs(reinterpret_cast<sockaddr_in6*>(&from)->sin6_port);
    }
    buffer.resize(size_t(n));
    return buffer;
}

// The buffers of the receive callback so far.
std::vector<std::vector<uint8_t>> received() {
    // Deliveries records other kinds as well, such as video, so only datagrams are picked out, in
    // the order of the snapshot.
    std::vector<std::vector<uint8_t>> out;
    for (const auto& d : Deliveries::snapshot()) {
        if (d.kind == QVHC_KIND_DATAGRAM) {
            out.push_back(d.data);
        }
    }
    return out;
}

// The payload follows 19 bytes: 1 for the family, 16 for the address and 2 for the port. A 24-byte
// buffer thus holds 5 bytes of payload, and one shorter than 19 gives an empty result.
std::vector<uint8_t> payloadOf(const std::vector<uint8_t>& buffer) {
    return buffer.size() < 19 ? std::vector<uint8_t>{}
                              : std::vector<uint8_t>(buffer.begin() + 19, buffer.end());
}

// Names that begin with a dot are left out, which removes the folder's own two entries. A folder
// that cannot be opened counts as 0.
size_t entries(const char* folder) {
    size_t n = 0;
    if (DIR* d = opendir(folder)) {
        while (dirent* e = readdir(d)) {
            n += e->d_name[0] != '.';
        }
        closedir(d);
    }
    return n;
}

// Linux lists one entry per thread of the process. The library is loaded into this process, so its
// threads are included.
size_t threadCount() {
    return entries("/proc/self/task");
}

// Less the one the count itself holds open.
size_t descriptorCount() {
    return entries("/proc/self/fd") - 1;
}

// User and system time of all threads together, in microseconds. The receive thread's work shows
// up here although the test thread makes the call.
int64_t cpuTimeUs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (int64_t(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1'000'000 +
           usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// Puts n into the first four bytes in the machine's own order, where numberOf reads it back. The
// size must be at least 4.
std::vector<uint8_t> numbered(uint32_t n, size_t size) {
    std::vector<uint8_t> payload(size, 0xA5);
    std::memcpy(payload.data(), &n, sizeof n);
    return payload;
}

uint32_t numberOf(const std::vector<uint8_t>& payload) {
    // Stays at the largest value when the payload is too short to hold a number, which no test
    // sends as a number.
    uint32_t n = UINT32_MAX;
    if (payload.size() >= sizeof n) {
        std::memcpy(&n, payload.data(), sizeof n);
    }
    return n;
}

// The id of this process's thread with the given name, or -1.
pid_t findThread(const std::string& name) {
    pid_t found = -1;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            // A thread may end between the listing and this read. Its file then gives no line and
            // it is passed over. Linux keeps at most 15 characters of a thread name, so a longer
            // one would not match here.
            std::string line;
            if (std::getline(comm, line) && line == name) {
                found = pid_t(std::stol(e->d_name));
            }
        }
        closedir(d);
    }
    return found;
}

// A thread that has just been started may not carry its name yet, so the search is repeated every
// 10 ms for about two seconds. The -1 after that makes StoppedThread report that it holds nothing.
pid_t waitForThread(const std::string& name) {
    for (int waited = 0; waited < 2000; waited += 10) {
        if (pid_t tid = findThread(name); tid >= 0) {
            return tid;
        }
        sleepMs(10);
    }
    return -1;
}

// Holds one thread of this process stopped, as a machine too busy to run it
// would, while the others go on: a child process attaches to it as a
// debugger and interrupts it, and lets it go on release(), on destruction,
// or when either process ends.
class StoppedThread {
public:
    explicit StoppedThread(pid_t tid) {
        // Where Yama allows tracing only by ancestors, allow the child.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        int toChild[2];
        int toParent[2];
        if (tid < 0 || pipe2(toChild, O_CLOEXEC) != 0) {
            return;
        }
        // Two pipes connect the processes. On one the child sends a single byte telling whether
        // the thread is stopped; on the other it waits, and no byte is sent there: closing the
        // parent's end is the signal to let go.
        UniqueFd childWaits(toChild[0]);
        UniqueFd release(toChild[1]);
        if (pipe2(toParent, O_CLOEXEC) != 0) {
            return;
        }
        UniqueFd answer(toParent[0]);
        UniqueFd childAnswers(toParent[1]);
        // A process cannot trace its own threads, so the tracing has to be done from a separate
        // one.
        child_ = fork();
        if (child_ == 0) {
            // Only system calls from here: this is the child of a threaded
            // process. Its descriptors close when it exits.
            char stopped = 0;
            int status = 0;
            // Seizing attaches without stopping the thread, the interrupt asks for the stop, and
            // waitpid returns once it has happened. __WALL makes the wait cover threads too. If
            // one step fails, the answer stays 0.
            if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) == 0 &&
                ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0 &&
                waitpid(tid, &status, __WALL) == tid && WIFSTOPPED(status)) {
                stopped = 1;
            }
            (void)!write(childAnswers.get(), &stopped, 1);
            // The child inherited a copy of the writing end. While that stayed open, the read
            // below would not see the end of the pipe, and the thread would stay held after the
            // parent closed its own end.
            release.reset();
            char c;
            (void)!read(childWaits.get(), &c, 1);
            // Lets the stopped thread run on, before the child exits and release() returns.
            ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
            _exit(0);
        }
        childWaits.reset();
        // With the parent's copy closed, the read below ends with 0 bytes if the child dies
        // without answering, instead of blocking.
        childAnswers.reset();
        char stopped = 0;
        // Blocks until the child has answered, so when the constructor returns with stopped()
        // true, the thread is already standing still.
        stopped_ = child_ > 0 && read(answer.get(), &stopped, 1) == 1 && stopped == 1;
        release_ = std::move(release);
    }
    // A failed assertion leaves a test early. The thread must run again before TearDown, because
    // udpClose waits for it.
    ~StoppedThread() { release(); }
    StoppedThread(const StoppedThread&) = delete;
    StoppedThread& operator=(const StoppedThread&) = delete;

    bool stopped() const { return stopped_; }

    // Closing the pipe wakes the child, and waiting for its exit means the thread has been
    // detached when this returns. A second call finds child_ at -1 and waits for nothing, so
    // calling it before the destructor is fine.
    void release() {
        release_.reset();
        if (child_ > 0) {
            int status = 0;
            waitpid(child_, &status, 0);
            child_ = -1;
        }
        stopped_ = false;
    }

private:
    pid_t child_ = -1;
    UniqueFd release_;
    bool stopped_ = false;
};

// The library and the recorded deliveries are shared by the whole process. Each test therefore
// starts with an empty record, and its endpoint is closed afterwards even when an assertion ended
// it early.
class UdpEndpointTest : public ::testing::Test {
protected:
    HostCoreLibrary& lib = HostCoreLibrary::get();
    // The port of the endpoint under test, in host order. Tests that need the number before
    // opening set it themselves and call udpOpen directly.
    uint16_t port = 0;

    void SetUp() override { Deliveries::clear(); }
    void TearDown() override { lib.udpClose(); }

    // Takes a new port on each call, so calling it twice in a test moves the endpoint instead of
    // reopening it on the same number.
    bool open() {
        port = freePort();
        return lib.udpOpen(port, Deliveries::callback()) == 1;
    }

    // Hides the socket function of the same name inside the tests, which is why the probe further
    // down writes ::send.
    void send(const uint8_t* address, int32_t addressLength, uint16_t to,
              const std::vector<uint8_t>& payload) {
        lib.udpSend(address, addressLength, to, payload.data(), int32_t(payload.size()));
    }

    // An empty queue says only that nothing is waiting any more, not that a datagram arrived. The
    // last check catches a queue that emptied during the final sleep.
    bool drained(int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 5) {
            if (lib.udpQueued() == 0) {
                return true;
            }
            sleepMs(5);
        }
        return lib.udpQueued() == 0;
    }
};

}  // namespace

TEST_F(UdpEndpointTest, Ipv4SenderArrivesWithFamilyAddressAndLittleEndianPort) {
    struct Case {
        const char* address;
        uint16_t preferredPort;
        uint8_t addressBytes[4];
    };
    // 50000 is C3 50 in network order; 4660 is 12 34. Either way round the
    // two port bytes differ, so a port copied in network order shows.
    const Case cases[] = {{"127.0.0.7", 50000, {0x7F, 0x00, 0x00, 0x07}},
                          {"127.1.2.3", 4660, {0x7F, 0x01, 0x02, 0x03}}};
    ASSERT_TRUE(open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Drops the previous sender's datagram, so that the wait and at(0) below refer to this
        // one.
        Deliveries::clear();
        Peer sender = bindPeerNear(AF_INET, c.address, c.preferredPort);
        ASSERT_TRUE(sender.fd.valid());
        // The search for a free port may land on a number with two equal bytes, such as 50115,
        // which is C3 C3. The byte order could not be told from that.
        ASSERT_NE(sender.port & 0xFF, sender.port >> 8);
        sendFrom(sender.fd.get(), AF_INET, "127.0.0.1", port, bytes("hello"));
        ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_DATAGRAM, 1, 2000));
        const std::vector<uint8_t> d = received().at(0);
        ASSERT_EQ(d.size(), 19u + 5u);
        EXPECT_EQ(d[0], 4);
        EXPECT_EQ(std::vector<uint8_t>(d.begin() + 1, d.begin() + 5),
                  std::vector<uint8_t>(c.addressBytes, c.addressBytes + 4));
        // An IPv4 address fills the first 4 of the 16 address bytes and the rest are zero, so the
        // port is at offset 17 for both families.
        EXPECT_EQ(std::vector<uint8_t>(d.begin() + 5, d.begin() + 17), std::vector<uint8_t>(12, 0));
        // Low byte first: port 50000 is C350 in hexadecimal and arrives as 50 C3.
        EXPECT_EQ(d[17], sender.port & 0xFF);
        EXPECT_EQ(d[18], sender.port >> 8);
        if (sender.port == 50000) {
            EXPECT_EQ(d[17], 0x50);
            EXPECT_EQ(d[18], 0xC3);
        }
        EXPECT_EQ(payloadOf(d), bytes("hello"));
    }
}

TEST_F(UdpEndpointTest, Ipv6SenderArrivesWithFamilyAllSixteenAddressBytesAndPort) {
    ASSERT_TRUE(open());
    Peer sender = bindPeerNear(AF_INET6, "::1", 4661);
    ASSERT_TRUE(sender.fd.valid());
    ASSERT_NE(sender.port & 0xFF, sender.port >> 8);
    // Starts with a zero byte, so a payload treated as text would come out empty.
    const std::vector<uint8_t> payload = {0x00, 0xFF, 0x10};
    sendFrom(sender.fd.get(), AF_INET6, "::1", port, payload);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_DATAGRAM, 1, 2000));
    const std::vector<uint8_t> d = received().at(0);
    ASSERT_EQ(d.size(), 19u + 3u);
    EXPECT_EQ(d[0], 6);
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + 1, d.begin() + 17),
              std::vector<uint8_t>(kLoopback6, kLoopback6 + 16));
    EXPECT_EQ(d[17], sender.port & 0xFF);
    EXPECT_EQ(d[18], sender.port >> 8);
    EXPECT_EQ(payloadOf(d), payload);
}

TEST_F(UdpEndpointTest, DatagramsLargerThanTheReceiveBufferOrEmptyAreSkipped) {
    ASSERT_TRUE(open());
    Peer sender = bindPeer(AF_INET, "127.0.0.1");
    // Of the five sizes only 2048 and 1 may arrive. 3000 and 2049 are over the limit and 0 is
    // empty. The valid ones come after the skipped ones, which also shows that the loop goes on.
    for (size_t size : {3000u, 2049u, 2048u, 0u, 1u}) {
        sendFrom(sender.fd.get(), AF_INET, "127.0.0.1", port, std::vector<uint8_t>(size, 0x5A));
    }
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_DATAGRAM, 2, 2000));
    // Gives a datagram that should have been skipped time to show up before the count is taken.
    sleepMs(200);
    const auto d = received();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].size(), 19u + 2048u);
    EXPECT_EQ(payloadOf(d[0]), std::vector<uint8_t>(2048, 0x5A));
    EXPECT_EQ(d[1].size(), 19u + 1u);
}

TEST_F(UdpEndpointTest, SendsLeaveFromTheEndpointPortOnBothFamilies) {
    ASSERT_TRUE(open());
    Peer four = bindPeer(AF_INET, "127.0.0.1");
    Peer six = bindPeer(AF_INET6, "::1");
    send(kLoopback4, 4, four.port, bytes("to four"));
    send(kLoopback6, 16, six.port, bytes("to six"));
    uint16_t from = 0;
    EXPECT_EQ(receiveFrom(four.fd.get(), 2000, &from), bytes("to four"));
    // The sender's port is the endpoint's own, so a device can answer to the port a datagram came
    // from.
    EXPECT_EQ(from, port);
    EXPECT_EQ(receiveFrom(six.fd.get(), 2000, &from), bytes("to six"));
    EXPECT_EQ(from, port);
    EXPECT_TRUE(drained(2000));
}

TEST_F(UdpEndpointTest, ABurstKeepsItsOrderAcrossFamiliesAndPastADatagramThatCannotLeave) {
    ASSERT_TRUE(open());
    Peer four = bindPeer(AF_INET, "127.0.0.1");
    Peer six = bindPeer(AF_INET6, "::1");
    // Broadcast without permission: refused by the kernel, not by the network.
    const uint8_t broadcast[4] = {255, 255, 255, 255};
    for (int i = 0; i < 300; ++i) {
        send(kLoopback4, 4, four.port, bytes("four " + std::to_string(i)));
        // Sends to IPv6 at 0, 7, ... 294, which makes 43 datagrams mixed into the 300 for IPv4.
        // The refused one is queued between numbers 150 and 151.
        if (i % 7 == 0) {
            send(kLoopback6, 16, six.port, bytes("six " + std::to_string(i)));
        }
        if (i == 150) {
            send(broadcast, 4, four.port, bytes("refused"));
        }
    }
    // Each socket shows only the order within its own family. A missing or swapped datagram fails
    // at once, including number 151, which follows the refused one.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(receiveFrom(four.fd.get(), 2000), bytes("four " + std::to_string(i)));
    }
    for (int i = 0; i < 300; i += 7) {
        ASSERT_EQ(receiveFrom(six.fd.get(), 2000), bytes("six " + std::to_string(i)));
    }
    EXPECT_TRUE(drained(2000));
}

TEST_F(UdpEndpointTest, MalformedSendsAreIgnored) {
    ASSERT_TRUE(open());
    Peer peer = bindPeer(AF_INET, "127.0.0.1");
    // Read as 4 bytes, this address would reach the peer.
    uint8_t address[32] = {127, 0, 0, 1};
    const std::vector<uint8_t> bad = bytes("bad");
    // Only 4 and 16 are address lengths, and these are their neighbours and some extremes. The
    // array has 32 bytes, so even the largest length stays inside it.
    for (int32_t length : {6, 0, -1, 3, 5, 15, 17, 32}) {
        send(address, length, peer.port, bad);
    }
    // One bad argument at a time, with the others valid: no address, no payload, a length of zero
    // and a negative length.
    lib.udpSend(nullptr, 4, peer.port, bad.data(), int32_t(bad.size()));
    lib.udpSend(address, 4, peer.port, nullptr, 3);
    lib.udpSend(address, 4, peer.port, bad.data(), 0);
    lib.udpSend(address, 4, peer.port, bad.data(), -3);
    // Cut down to 16 bits, these ports would be the peer's.
    lib.udpSend(address, 4, peer.port + 65536, bad.data(), int32_t(bad.size()));
    lib.udpSend(address, 4, int32_t(peer.port) - 65536, bad.data(), int32_t(bad.size()));
    EXPECT_EQ(lib.udpQueued(), 0);

    // Sends keep their order, so if one of the calls above had been accepted, its datagram would
    // arrive before the marker. The short wait afterwards rules out one behind it.
    send(address, 4, peer.port, bytes("marker"));
    EXPECT_EQ(receiveFrom(peer.fd.get(), 2000), bytes("marker"));
    EXPECT_EQ(receiveFrom(peer.fd.get(), 200), std::nullopt);
}

TEST_F(UdpEndpointTest, WithoutAnEndpointSendsAreIgnoredAndNothingIsQueued) {
    Peer peer = bindPeer(AF_INET, "127.0.0.1");
    send(kLoopback4, 4, peer.port, bytes("early"));
    EXPECT_EQ(lib.udpQueued(), 0);
    ASSERT_TRUE(open());
    // If the early datagram had been kept for the next endpoint, the peer would read it ahead of
    // this marker.
    send(kLoopback4, 4, peer.port, bytes("marker"));
    EXPECT_EQ(receiveFrom(peer.fd.get(), 2000), bytes("marker"));
    EXPECT_EQ(receiveFrom(peer.fd.get(), 200), std::nullopt);
    lib.udpClose();
    EXPECT_EQ(lib.udpQueued(), 0);
    send(kLoopback4, 4, peer.port, bytes("late"));
    EXPECT_EQ(lib.udpQueued(), 0);
    EXPECT_EQ(receiveFrom(peer.fd.get(), 200), std::nullopt);
}

TEST_F(UdpEndpointTest, PortUnreachableRepliesNeitherStopNorBusyTheReceiveLoop) {
    ASSERT_TRUE(open());
    const uint16_t closed4 = closedPort(AF_INET, "127.0.0.1");
    const uint16_t closed6 = closedPort(AF_INET6, "::1");
    ASSERT_NE(closed4, 0);
    ASSERT_NE(closed6, 0);
    {
        // The loopback interface does answer with port-unreachable here: a
        // connected socket sees it as a refused connection.
        UniqueFd probe = bindUdp(AF_INET, "127.0.0.1", 0);
        sockaddr_storage to;
        const socklen_t length = makeAddress(AF_INET, "127.0.0.1", closed4, &to);
        // Connecting a UDP socket sends nothing, but it makes the kernel report ICMP errors for
        // that destination on the socket.
        ASSERT_EQ(connect(probe.get(), reinterpret_cast<sockaddr*>(&to), length), 0);
        ASSERT_EQ(::send(probe.get(), "x", 1, 0), 1);
        pollfd p{probe.get(), POLLIN, 0};
        // Wakes for a socket error as well, although only POLLIN is asked for.
        poll(&p, 1, 1000);
        char c;
        EXPECT_EQ(recv(probe.get(), &c, 1, MSG_DONTWAIT), -1);
        EXPECT_EQ(errno, ECONNREFUSED);
    }
    for (int i = 0; i < 50; ++i) {
        send(kLoopback4, 4, closed4, bytes("nobody"));
        send(kLoopback6, 16, closed6, bytes("nobody"));
    }
    ASSERT_TRUE(drained(2000));
    // Leaves time for the last replies to come back, so the measurement below covers an endpoint
    // that should be idle.
    sleepMs(100);

    // A loop that kept waking up for the error would burn a whole processor.
    const int64_t cpuBefore = cpuTimeUs();
    sleepMs(500);
    // A loop spinning through the 500 ms would use about 500,000 microseconds; the limit is a
    // fifth of that.
    EXPECT_LT(cpuTimeUs() - cpuBefore, 100'000);

    Peer four = bindPeer(AF_INET, "127.0.0.1");
    Peer six = bindPeer(AF_INET6, "::1");
    sendFrom(four.fd.get(), AF_INET, "127.0.0.1", port, bytes("still here"));
    sendFrom(six.fd.get(), AF_INET6, "::1", port, bytes("still here"));
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_DATAGRAM, 2, 2000));
    for (const auto& d : received()) {
        EXPECT_EQ(payloadOf(d), bytes("still here"));
    }
    send(kLoopback4, 4, four.port, bytes("back"));
    send(kLoopback6, 16, six.port, bytes("back"));
    EXPECT_EQ(receiveFrom(four.fd.get(), 2000), bytes("back"));
    EXPECT_EQ(receiveFrom(six.fd.get(), 2000), bytes("back"));
}

TEST_F(UdpEndpointTest, QueueBeyond1400DropsTheOldest) {
    Peer peer = bindPeer(AF_INET, "127.0.0.1");
    // Nothing queued yet, so the send thread is stopped in its wait.
    ASSERT_TRUE(open());
    StoppedThread sender(waitForThread("qvhc-udp-send"));
    ASSERT_TRUE(sender.stopped()) << "cannot hold the send thread: " << std::strerror(errno);
    // Number i is the (i + 1)th datagram. The count grows to 1400 at i = 1399, and at i = 1400 it
    // stays there because number 0 makes room.
    for (uint32_t i = 0; i < 1401; ++i) {
        send(kLoopback4, 4, peer.port, numbered(i, 200));
        ASSERT_EQ(lib.udpQueued(), int32_t(std::min(i + 1, 1400u)));
    }
    // A refused send on a full queue drops nothing.
    send(kLoopback4, 5, peer.port, numbered(9999, 200));
    ASSERT_EQ(lib.udpQueued(), 1400);
    sender.release();

    std::vector<uint32_t> arrived;
    // A full second without a datagram ends the collection, so one too many would be noticed as
    // well.
    while (auto payload = receiveFrom(peer.fd.get(), 1000)) {
        arrived.push_back(numberOf(*payload));
    }
    ASSERT_EQ(arrived.size(), 1400u);
    EXPECT_EQ(arrived.front(), 1u) << "the oldest datagram should have been dropped";
    for (size_t i = 0; i < arrived.size(); ++i) {
        // With number 0 gone, position 0 holds 1 and position 1399 holds 1400.
        ASSERT_EQ(arrived[i], i + 1) << "at " << i;
    }
    EXPECT_EQ(lib.udpQueued(), 0);
}

TEST_F(UdpEndpointTest, LongBurstNeverQueuesMoreThan1400) {
    ASSERT_TRUE(open());
    // Nobody reads this socket: the datagrams only need somewhere to go.
    Peer sink = bindPeer(AF_INET, "127.0.0.1");
    int32_t most = 0;
    for (uint32_t i = 0; i < 20000; ++i) {
        send(kLoopback4, 4, sink.port, numbered(i, 1200));
        // Sampled after each send, when the queue is at its fullest. The check for more than 0
        // below shows that the burst really outran the send thread at some point.
        most = std::max(most, lib.udpQueued());
    }
    EXPECT_LE(most, 1400);
    EXPECT_GT(most, 0);
    EXPECT_TRUE(drained(5000));
}

TEST_F(UdpEndpointTest, ClosingFreesQueuedDatagramsWithoutSendingThem) {
    Peer peer = bindPeer(AF_INET, "127.0.0.1");
    ASSERT_TRUE(open());
    // Taken with the endpoint already open, so its own memory is part of the baseline and the
    // later difference comes mainly from the queue.
    const size_t heapBefore = mallinfo2().uordblks;
    StoppedThread sender(waitForThread("qvhc-udp-send"));
    ASSERT_TRUE(sender.stopped()) << "cannot hold the send thread: " << std::strerror(errno);
    for (uint32_t i = 0; i < 1400; ++i) {
        send(kLoopback4, 4, peer.port, numbered(i, 4000));
    }
    ASSERT_EQ(lib.udpQueued(), 1400);
    const size_t heapQueued = mallinfo2().uordblks;

    // Closing waits for the send thread, so it runs elsewhere; the send
    // thread is let go once the receive thread has seen the stop.
    std::thread closer([this] { lib.udpClose(); });
    bool receiverEnded = false;
    for (int waited = 0; waited < 2000 && !receiverEnded; waited += 5) {
        sleepMs(5);
        // The receive thread's disappearance is the visible sign that closing has begun. Letting
        // the send thread go before that could send datagrams that should be discarded.
        receiverEnded = findThread("qvhc-udp-recv") < 0;
    }
    sender.release();
    // Has to come after the release, as closing waits for the held thread, and before the next
    // assertion, because leaving the test with an unjoined std::thread would end the program.
    closer.join();
    ASSERT_TRUE(receiverEnded);

    EXPECT_EQ(lib.udpQueued(), 0);
    EXPECT_EQ(receiveFrom(peer.fd.get(), 300), std::nullopt);
    if (kHeapCountsUsable) {
        // 1400 payloads of 4000 bytes are 5.6 million bytes. After closing, at most 256 KiB may
        // remain above the baseline, which leaves room for small unrelated allocations but not for
        // the queue.
        EXPECT_GE(heapQueued, heapBefore + 1400 * 4000);
        EXPECT_LT(mallinfo2().uordblks, heapBefore + 256 * 1024);
    }
}

TEST_F(UdpEndpointTest, OpensOnIpv6AloneWhenTheIpv4PortIsTaken) {
    port = freePort();
    UniqueFd blocker = bindUdp(AF_INET, "0.0.0.0", port);
    ASSERT_TRUE(blocker.valid());
    // One family is enough for udpOpen to answer 1.
    ASSERT_EQ(lib.udpOpen(port, Deliveries::callback()), 1);

    Peer four = bindPeer(AF_INET, "127.0.0.1");
    Peer six = bindPeer(AF_INET6, "::1");
    send(kLoopback4, 4, four.port, bytes("dropped"));
    send(kLoopback6, 16, six.port, bytes("sent"));
    EXPECT_EQ(receiveFrom(six.fd.get(), 2000), bytes("sent"));
    EXPECT_EQ(receiveFrom(four.fd.get(), 300), std::nullopt);
    // The IPv4 datagram has no socket to leave from. It must be discarded and not stay in the
    // queue, where it would hold up the count.
    EXPECT_TRUE(drained(1000));

    sendFrom(six.fd.get(), AF_INET6, "::1", port, bytes("six"));
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_DATAGRAM, 1, 2000));
    EXPECT_EQ(received().at(0)[0], 6);
    // IPv4 traffic to the port belongs to the other socket.
    sendFrom(four.fd.get(), AF_INET, "127.0.0.1", port, bytes("four"));
    EXPECT_EQ(receiveFrom(blocker.get(), 2000), bytes("four"));
    sleepMs(100);
    // Still only the IPv6 datagram from before: the IPv4 one went to the blocker and did not reach
    // the callback.
    EXPECT_EQ(received().size(), 1u);
}

TEST_F(UdpEndpointTest, OpensOnIpv4AloneWhenTheIpv6PortIsTaken) {
    port = freePort();
    UniqueFd blocker = bindUdp(AF_INET6, "::", port);
    ASSERT_TRUE(blocker.valid());
    ASSERT_EQ(lib.udpOpen(port, Deliveries::callback()), 1);

    Peer four = bindPeer(AF_INET, "127.0.0.1");
    Peer six = bindPeer(AF_INET6, "::1");
    // The datagram that cannot leave goes first, so the IPv4 one arriving shows that it does not
    // block what follows.
    send(kLoopback6, 16, six.port, bytes("dropped"));
    send(kLoopback4, 4, four.port, bytes("sent"));
    EXPECT_EQ(receiveFrom(four.fd.get(), 2000), bytes("sent"));
    EXPECT_EQ(receiveFrom(six.fd.get(), 300), std::nullopt);

    sendFrom(four.fd.get(), AF_INET, "127.0.0.1", port, bytes("four"));
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_DATAGRAM, 1, 2000));
    EXPECT_EQ(received().at(0)[0], 4);
}

TEST_F(UdpEndpointTest, FailsWhenBothFamiliesAreTaken) {
    port = freePort();
    {
        UniqueFd four = bindUdp(AF_INET, "0.0.0.0", port);
        UniqueFd six = bindUdp(AF_INET6, "::", port);
        ASSERT_TRUE(four.valid() && six.valid());
        EXPECT_EQ(lib.udpOpen(port, Deliveries::callback()), 0);
    }
    {
        // One socket that takes both families at once.
        UniqueFd dual = bindUdp(AF_INET6, "::", port, false);
        ASSERT_TRUE(dual.valid());
        EXPECT_EQ(lib.udpOpen(port, Deliveries::callback()), 0);
    }
    Peer peer = bindPeer(AF_INET, "127.0.0.1");
    // After a failed open, sends behave as they do without an endpoint: nothing is queued and
    // nothing leaves.
    send(kLoopback4, 4, peer.port, bytes("nowhere"));
    EXPECT_EQ(lib.udpQueued(), 0);
    EXPECT_EQ(receiveFrom(peer.fd.get(), 200), std::nullopt);
    // Nothing was left holding the port.
    EXPECT_EQ(lib.udpOpen(port, Deliveries::callback()), 1);
}

TEST_F(UdpEndpointTest, RefusesANullCallbackOrAPortOutOfRange) {
    EXPECT_EQ(lib.udpOpen(freePort(), nullptr), 0);
    EXPECT_EQ(lib.udpOpen(-1, Deliveries::callback()), 0);
    EXPECT_EQ(lib.udpOpen(65536, Deliveries::callback()), 0);
    // Cut down to 16 bits this would be a free port, so the range has to be checked on the full
    // number.
    EXPECT_EQ(lib.udpOpen(65536 + freePort(), Deliveries::callback()), 0);
}

TEST_F(UdpEndpointTest, OpeningAgainClosesTheOldEndpointFirst) {
    const size_t threadsBefore = threadCount();
    ASSERT_TRUE(open());
    const uint16_t first = port;
    // The same port again: only possible once the old sockets are closed.
    EXPECT_EQ(lib.udpOpen(first, Deliveries::callback()), 1);
    // An endpoint has two threads, one sending and one receiving. More than two extra would mean
    // the old pair is still running.
    EXPECT_EQ(threadCount(), threadsBefore + 2);

    ASSERT_TRUE(open());
    // The temporary socket closes at the end of the statement, so these lines test the old port
    // without keeping it.
    EXPECT_TRUE(bindUdp(AF_INET, "0.0.0.0", first).valid());
    EXPECT_TRUE(bindUdp(AF_INET6, "::", first).valid());
    EXPECT_EQ(threadCount(), threadsBefore + 2);

    // A failed open still closes what was open.
    EXPECT_EQ(lib.udpOpen(port, nullptr), 0);
    EXPECT_TRUE(bindUdp(AF_INET, "0.0.0.0", port).valid());
    EXPECT_EQ(threadCount(), threadsBefore);
}

TEST_F(UdpEndpointTest, RepeatedOpenAndCloseLeavesNoThreadsOrDescriptors) {
    Peer peer = bindPeer(AF_INET, "127.0.0.1");
    // Counted after the peer is bound, since its descriptor stays open until the end and belongs
    // in both counts.
    const size_t threadsBefore = threadCount();
    const size_t descriptorsBefore = descriptorCount();
    // No endpoint is open yet, so this is a close with nothing to do; the doubled call in the loop
    // repeats that case after a real one.
    lib.udpClose();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(open());
        for (int j = 0; j < 50; ++j) {
            send(kLoopback4, 4, peer.port, numbered(j, 1000));
        }
        // Gives the receive side something to handle while the close comes, just as the 50 sends
        // do for the send side.
        sendFrom(peer.fd.get(), AF_INET, "127.0.0.1", port, bytes("in"));
        lib.udpClose();
        lib.udpClose();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Each close waits at most one receive timeout.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_EQ(threadCount(), threadsBefore);
    EXPECT_EQ(descriptorCount(), descriptorsBefore);

    // No callback runs after close.
    const size_t deliveries = Deliveries::snapshot().size();
    sendFrom(peer.fd.get(), AF_INET, "127.0.0.1", port, bytes("late"));
    sleepMs(200);
    EXPECT_EQ(Deliveries::snapshot().size(), deliveries);
}

TEST_F(UdpEndpointTest, SendsAndQueriesDuringReopeningAreSafe) {
    Peer peer = bindPeer(AF_INET, "127.0.0.1");
    std::atomic<bool> done{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
        // t is captured by value because the threads outlive the loop variable. It makes each
        // thread's payload size different: 100, 101 or 102 bytes.
        senders.emplace_back([&, t] {
            uint32_t n = 0;
            while (!done.load()) {
                send(kLoopback4, 4, peer.port, numbered(n++, 100 + t));
                EXPECT_LE(lib.udpQueued(), 1400);
            }
        });
    }
    for (int i = 0; i < 5; ++i) {
        // An expectation and not an assertion: leaving the test here would destroy the running
        // sender threads unjoined and end the program.
        EXPECT_TRUE(open());
        sleepMs(20);
        lib.udpClose();
    }
    done.store(true);
    for (auto& s : senders) {
        s.join();
    }
    // The senders kept going for a moment after the last close, and what they sent then must not
    // have been queued.
    EXPECT_EQ(lib.udpQueued(), 0);
}
