#include "linux/udp_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qvhc {

namespace {

constexpr int kPollTimeoutMs = 200;
constexpr int kSendBufferBytes = 4 * 1024 * 1024;

// One socket of the family bound to the wildcard address and port; invalid
// (and closed) when any step that matters fails.
UniqueFd bindSocket(int family, uint16_t port) {
    // Close-on-exec: a program the host starts must not inherit the port.
    UniqueFd fd(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!fd.valid()) {
        return {};
    }
    const int on = 1;
    const int off = 0;
    // Without it the IPv6 socket would also take the IPv4 port and hand
    // IPv4 senders over as mapped addresses.
    if (family == AF_INET6 &&
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) {
        return {};
    }
    // A video frame's datagrams leave in one burst; a large buffer absorbs
    // it. The system may cap the size, which only makes bursts wait sooner.
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
    // A device that went away answers with ICMP port-unreachable. Linux
    // reports that on an unconnected socket only when these are on, so they
    // stay off: one departed device must not disturb the receive loop.
    if (family == AF_INET) {
        ::setsockopt(fd.get(), IPPROTO_IP, IP_RECVERR, &off, sizeof off);
    } else {
        ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_RECVERR, &off, sizeof off);
    }

    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof(sockaddr_in);
    } else {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        a->sin6_addr = in6addr_any;
        length = sizeof(sockaddr_in6);
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        return {};
    }
    return fd;
}

// Takes whatever error a socket holds, so that poll stops reporting it and
// the loop does not spin on it.
void discardErrors(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    uint8_t scratch[256];
    iovec io{scratch, sizeof scratch};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    while (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) >= 0) {
    }
}

// Runs a thread's loop; an exception would end the application's process,
// so the thread ends instead and the endpoint goes quiet until it is closed.
template <typename Loop>
void runThread(const char* name, Loop loop) {
    pthread_setname_np(pthread_self(), name);
    try {
        loop();
    } catch (...) {
    }
}

}  // namespace

bool UdpEndpoint::setDestination(const uint8_t* address, int32_t addressLength, int32_t port,
                                 Datagram& out) {
    if (!address || port < 0 || port > 65535) {
        return false;
    }
    out.address = sockaddr_storage{};
    if (addressLength == 4) {
        auto* a = reinterpret_cast<sockaddr_in*>(&out.address);
        a->sin_family = AF_INET;
        a->sin_port = htons(uint16_t(port));
        std::memcpy(&a->sin_addr, address, 4);
        out.addressLength = sizeof(sockaddr_in);
    } else if (addressLength == 16) {
        // Flow information and scope stay zero.
        auto* a = reinterpret_cast<sockaddr_in6*>(&out.address);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(uint16_t(port));
        std::memcpy(&a->sin6_addr, address, 16);
        out.addressLength = sizeof(sockaddr_in6);
    } else {
        return false;
    }
    return true;
}

std::unique_ptr<UdpEndpoint> UdpEndpoint::open(int32_t port, qvhc_delivery_callback receive) {
    if (!receive || port < 0 || port > 65535) {
        return nullptr;
    }
    UniqueFd ipv4 = bindSocket(AF_INET, uint16_t(port));
    UniqueFd ipv6 = bindSocket(AF_INET6, uint16_t(port));
    if (!ipv4.valid() && !ipv6.valid()) {
        return nullptr;
    }
    std::unique_ptr<UdpEndpoint> endpoint(
        new UdpEndpoint(std::move(ipv4), std::move(ipv6), receive));
    // Should the second thread fail to start, the destructor stops the first.
    UdpEndpoint* self = endpoint.get();
    endpoint->receiver_ =
        std::thread([self] { runThread("qvhc-udp-recv", [self] { self->receiveLoop(); }); });
    endpoint->sender_ =
        std::thread([self] { runThread("qvhc-udp-send", [self] { self->sendLoop(); }); });
    return endpoint;
}

UdpEndpoint::UdpEndpoint(UniqueFd ipv4, UniqueFd ipv6, qvhc_delivery_callback receive)
    : ipv4_(std::move(ipv4)), ipv6_(std::move(ipv6)), receive_(receive), ring_(kQueueLimit) {}

UdpEndpoint::~UdpEndpoint() {
    {
        std::lock_guard lock(queueMutex_);
        stop_.store(true);
    }
    queueChanged_.notify_all();
    if (receiver_.joinable()) {
        receiver_.join();
    }
    if (sender_.joinable()) {
        sender_.join();
    }
}

bool UdpEndpoint::enqueue(const uint8_t* address, int32_t addressLength, int32_t port,
                          const uint8_t* data, int32_t length) {
    // Checked before the queue is touched: a refused send drops nothing.
    Datagram destination;
    if (!data || length <= 0 || !setDestination(address, addressLength, port, destination)) {
        return false;
    }
    {
        std::lock_guard lock(queueMutex_);
        if (count_ == kQueueLimit) {
            head_ = (head_ + 1) % kQueueLimit;
            --count_;
        }
        Datagram& slot = ring_[(head_ + count_) % kQueueLimit];
        slot.address = destination.address;
        slot.addressLength = destination.addressLength;
        slot.payload.assign(data, data + length);
        ++count_;
    }
    queueChanged_.notify_one();
    return true;
}

int32_t UdpEndpoint::queued() {
    std::lock_guard lock(queueMutex_);
    return int32_t(count_);
}

void UdpEndpoint::receiveLoop() {
    pollfd fds[2];
    nfds_t count = 0;
    for (const UniqueFd* socket : {&ipv4_, &ipv6_}) {
        if (socket->valid()) {
            fds[count++] = pollfd{socket->get(), POLLIN, 0};
        }
    }
    std::vector<uint8_t> buffer(kReceiveBufferSize);
    while (!stop_.load()) {
        // The timeout bounds how long closing waits for this thread.
        if (::poll(fds, count, kPollTimeoutMs) <= 0) {
            continue;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents & POLLERR) {
                discardErrors(fds[i].fd);
            }
            if (fds[i].revents & POLLIN) {
                receiveOne(fds[i].fd, buffer.data());
            }
        }
    }
}

void UdpEndpoint::receiveOne(int fd, uint8_t* buffer) {
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC yields a datagram's full length, so one that did not fit is
    // skipped rather than delivered cut short. MSG_DONTWAIT: a datagram that
    // poll announced may be gone by now (a bad checksum shows only on reading).
    const ssize_t n = ::recvfrom(fd, buffer, kReceiveBufferSize, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0 || size_t(n) > kReceiveBufferSize) {
        return;
    }
    if (from.ss_family != AF_INET && from.ss_family != AF_INET6) {
        return;
    }
    const size_t total = kReceiveHeaderSize + size_t(n);
    // Zero-filled, as an IPv4 sender leaves twelve address bytes unused; the
    // receiver keeps the block and releases it with qvhc_free.
    auto* block = static_cast<uint8_t*>(std::calloc(1, total));
    if (!block) {
        return;
    }
    uint16_t port = 0;
    if (from.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&from);
        block[0] = 4;
        std::memcpy(block + 1, &a->sin_addr, 4);
        port = ntohs(a->sin_port);
    } else {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&from);
        block[0] = 6;
        std::memcpy(block + 1, &a->sin6_addr, 16);
        port = ntohs(a->sin6_port);
    }
    block[17] = uint8_t(port & 0xFF);
    block[18] = uint8_t(port >> 8);
    std::memcpy(block + kReceiveHeaderSize, buffer, size_t(n));
    receive_(QVHC_KIND_DATAGRAM, block, int32_t(total));
}

void UdpEndpoint::sendLoop() {
    std::vector<Datagram> batch(kSendBatch);
    for (;;) {
        size_t taken = 0;
        {
            std::unique_lock lock(queueMutex_);
            queueChanged_.wait(lock, [this] { return stop_.load() || count_ > 0; });
            // Whatever is still queued at close is freed by the destructor,
            // not sent: nobody is listening for it any more.
            if (stop_.load()) {
                return;
            }
            // Swapped, not moved: the slot gets the batch entry's storage back.
            for (; count_ > 0 && taken < kSendBatch; ++taken) {
                std::swap(batch[taken], ring_[head_]);
                head_ = (head_ + 1) % kQueueLimit;
                --count_;
            }
        }
        // Runs of one family leave in one system call each.
        size_t first = 0;
        while (first < taken) {
            size_t end = first + 1;
            while (end < taken && batch[end].address.ss_family == batch[first].address.ss_family) {
                ++end;
            }
            sendRun(batch.data() + first, end - first);
            first = end;
        }
        for (size_t i = 0; i < taken; ++i) {
            if (batch[i].payload.capacity() > kKeptPayload) {
                std::vector<uint8_t>().swap(batch[i].payload);
            }
        }
    }
}

void UdpEndpoint::sendRun(const Datagram* datagrams, size_t count) {
    const int fd = datagrams[0].address.ss_family == AF_INET ? ipv4_.get() : ipv6_.get();
    // The family did not bind: nothing can carry these datagrams.
    if (fd < 0) {
        return;
    }
    mmsghdr messages[kSendBatch];
    iovec parts[kSendBatch];
    for (size_t i = 0; i < count; ++i) {
        parts[i] = iovec{const_cast<uint8_t*>(datagrams[i].payload.data()), datagrams[i].payload.size()};
        messages[i] = mmsghdr{};
        messages[i].msg_hdr.msg_name = const_cast<sockaddr_storage*>(&datagrams[i].address);
        messages[i].msg_hdr.msg_namelen = datagrams[i].addressLength;
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    size_t sent = 0;
    while (sent < count) {
        const int n = ::sendmmsg(fd, messages + sent, unsigned(count - sent), MSG_DONTWAIT);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        // Unreachable destinations and the like are the network's business:
        // the datagram that failed is dropped and the rest go on.
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ++sent;
            continue;
        }
        // A full send buffer empties as the interface sends. Wait for room,
        // in steps short enough that closing is never held up by the network.
        if (stop_.load()) {
            return;
        }
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, kPollTimeoutMs);
    }
}

}  // namespace qvhc
