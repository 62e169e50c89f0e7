#pragma once

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "linux/unique_fd.h"
#include "qv_hostcore.h"

namespace qvhc {

// The media path's UDP port, bound on IPv4 and on IPv6: a receive thread
// hands every datagram with its sender's address to the application's
// callback, and a send thread drains a bounded queue, so that the
// application never waits for the network. Datagrams go out exactly as the
// application built them, in order, in batches (sendmmsg).
class UdpEndpoint {
public:
    // More than this many waiting datagrams means the network cannot keep
    // up; the oldest are the least useful, so they go first.
    static constexpr size_t kQueueLimit = 1400;
    // Datagrams taken from the queue at once and handed to the kernel in one
    // call per run of one family.
    static constexpr size_t kSendBatch = 64;
    static constexpr size_t kReceiveBufferSize = 2048;
    // Receive buffers: family (4 or 6), 16 address bytes, little-endian port.
    static constexpr size_t kReceiveHeaderSize = 19;

    // Binds port on both families and starts both threads; null when the
    // callback is null, the port is out of range, or neither family binds.
    static std::unique_ptr<UdpEndpoint> open(int32_t port, qvhc_delivery_callback receive);

    // Stops and joins both threads, closes the sockets and frees whatever is
    // still queued. No callback runs after it returns; never destroy the
    // endpoint from inside the callback, whose thread it joins.
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    // Queues a copy of data for a 4-byte IPv4 or 16-byte IPv6 address
    // (network order) and a port in 0..65535; false, and nothing queued, for
    // any other destination, a null pointer or an empty payload.
    bool enqueue(const uint8_t* address, int32_t addressLength, int32_t port,
                 const uint8_t* data, int32_t length);
    // Datagrams waiting to be sent.
    int32_t queued();

private:
    // One outgoing datagram: where it goes and its own copy of the payload.
    struct Datagram {
        sockaddr_storage address{};
        socklen_t addressLength = 0;
        std::vector<uint8_t> payload;
    };

    // Sets where a datagram goes; false for a destination enqueue refuses.
    static bool setDestination(const uint8_t* address, int32_t addressLength, int32_t port,
                               Datagram& out);

    UdpEndpoint(UniqueFd ipv4, UniqueFd ipv6, qvhc_delivery_callback receive);

    void receiveLoop();
    void receiveOne(int fd, uint8_t* buffer);
    void sendLoop();
    void sendRun(const Datagram* datagrams, size_t count);

    UniqueFd ipv4_;
    UniqueFd ipv6_;
    qvhc_delivery_callback receive_;

    // Guards the queue and the stop flag; the flag is also atomic so that
    // the receive thread can watch it without taking the lock.
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    // The queue: a ring of kQueueLimit slots from head_. Slots, and the send
    // thread's batch it swaps them with, keep their payload's storage from
    // one datagram to the next, so a steady stream allocates nothing; only
    // storage grown past kKeptPayload for an unusually large datagram is
    // given back. What stays is bounded by the deepest the queue has been.
    static constexpr size_t kKeptPayload = 2048;
    std::vector<Datagram> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
    std::atomic<bool> stop_{false};

    std::thread receiver_;
    std::thread sender_;
};

}  // namespace qvhc
