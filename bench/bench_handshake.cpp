#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "app/connection/frame_stream.h"
#include "app/connection/host_server.h"
#include "app/settings/preferences.h"
#include "app/trust/device_store.h"
#include "app/trust/file_secret_store.h"
#include "app/trust/paired_session.h"
#include "app/trust/pairing_handshake.h"
#include "app/trust/pairing_status.h"
#include "app/trust/reconnect_handshake.h"
#include "device/handshake_client.h"
#include "protocol/frame_codec.h"
#include "protocol/p256.h"

// Host-side CPU time of one handshake (with the information exchange): the host runs on this
// thread's event loop, the device on another thread, and only this thread's CPU time counts.
namespace {

using namespace std::chrono_literals;

// Admission limits are not what is measured: time moves an hour per handshake.
class RacingClock final : public qv::Clock {
public:
    TimePoint now() const override { return now_; }
    void advance() { now_ += std::chrono::hours(1); }

private:
    TimePoint now_{};
};

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Sleeps in the event loop between events instead of spinning, so the loop's
// own waiting is not counted as the host's work. A short timer checks for
// conditions that other threads change.
template <typename Done>
void spinUntil(Done done) {
    if (done())
        return;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    loop.exec();
}

// Waits in the event loop for `sender`'s signal to make `done` true, with no
// timer of the harness's own waking the measured thread in between.
template <typename Sender, typename Signal, typename Done>
void waitForSignal(Sender* sender, Signal signal, Done done) {
    if (done())
        return;
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
}

// The device side runs on one thread kept for the whole benchmark, so
// starting a thread per handshake is not counted as the host's work.
class DeviceThread {
public:
    DeviceThread() : thread_([this] { run(); }) {}
    ~DeviceThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    template <typename Job>
    auto post(Job job) -> std::future<decltype(job())> {
        auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
        std::future<decltype(job())> result = task->get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.emplace_back([task] { (*task)(); });
        }
        wake_.notify_one();
        return result;
    }

private:
    void run() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

struct Host {
    Host() {
        server.setEstablishedCheck(qv::pairedDevicesOnly(store));
        server.setHandshakeBranch(qv::HandshakeKind::Hello,
                                  std::make_shared<qv::ReconnectHandshake>(
                                      store, [] { return QStringLiteral("hostid"); }));
        server.setHandshakeBranch(qv::HandshakeKind::Pair,
                                  std::make_shared<qv::PairingHandshake>(
                                      store, pairing.guard(), pairing.approvals(),
                                      [] {
                                          return qv::HostIdentity{"hostid", "Bench", "linux"};
                                      },
                                      qv::PairingHandshake::Events{}));
        server.start();
        server.setHostingEnabled(true);
    }

    QTemporaryDir dir;
    std::unique_ptr<qv::Preferences> prefs = qv::Preferences::openFile(dir.filePath("p.ini"));
    qv::FileSecretStore secrets{dir.filePath("s")};
    qv::DeviceStore store{*prefs, secrets};
    RacingClock clock;
    qv::HostServer server{qv::HostPorts{0, 0}, clock};
    qv::PairingStatus pairing{clock};
};

void BM_ReconnectHandshake(benchmark::State& state) {
    Host host;
    const qv::P256KeyPair signingKey = qv::P256KeyPair::generate();
    const qv::Bytes secret(32, 7);
    bool added = false;
    auto add = [&]() -> QCoro::Task<> {
        co_await host.store.add(
            "phone", "Phone", "",
            qv::Bytes(signingKey.publicKey().begin(), signingKey.publicKey().end()), secret);
        added = true;
    };
    auto adding = add();
    spinUntil([&] { return added; });
    DeviceThread deviceThread;

    for (auto _ : state) {
        host.clock.advance();
        const double start = threadCpuSeconds();
        auto device = deviceThread.post([&] {
            auto c = qv::device::DeviceConnection::open("127.0.0.1", host.server.tcpPort(), 2s);
            qv::device::reconnect(c, "phone", signingKey, secret, 2s);
            qv::device::exchangeInformation(c, qv::Json{{"name", "Phone"}}, 2s);
            return c;
        });
        waitForSignal(&host.server, &qv::HostServer::changed,
                      [&] { return host.server.connections().size() == 1; });
        state.SetIterationTime(threadCpuSeconds() - start);
        // The loop keeps running until the device has its HostInfo: it may
        // still sit in the socket's buffer when the host counts the session open.
        spinUntil([&] { return device.wait_for(0s) == std::future_status::ready; });
        device.get().close();
        spinUntil([&] { return host.server.connections().empty(); });
    }
}
BENCHMARK(BM_ReconnectHandshake)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PairingUpToApproval(benchmark::State& state) {
    Host host;
    const qv::P256KeyPair signingKey = qv::P256KeyPair::generate();
    DeviceThread deviceThread;
    for (auto _ : state) {
        host.clock.advance();
        const double start = threadCpuSeconds();
        auto device = deviceThread.post([&] {
            auto c = qv::device::DeviceConnection::open("127.0.0.1", host.server.tcpPort(), 2s);
            qv::device::DeviceIdentity me{
                "phone", qv::P256KeyPair::fromPrivateKey(signingKey.privateKey()), "Phone", ""};
            try {
                qv::device::pair(c, me, {}, 2s, 2s);
            } catch (const std::exception&) {
                // Denied below: the decision is not part of the measurement.
            }
        });
        waitForSignal(&host.pairing, &qv::PairingStatus::changed,
                      [&] { return host.pairing.pending().has_value(); });
        state.SetIterationTime(threadCpuSeconds() - start);
        host.pairing.approvals().decide(false);
        spinUntil([&] { return device.wait_for(0s) == std::future_status::ready; });
    }
}
BENCHMARK(BM_PairingUpToApproval)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What the sockets and the event loop alone cost: the reconnect's pattern of
// frames (three in, two out, the same sizes) through the host's own frame
// stream, with no cryptography, JSON or device list. Shown beside the
// handshakes so that the part of them that is neither is visible.
void BM_SocketFloor(benchmark::State& state) {
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    const qv::Bytes helloKey = qv::encodeFrame(qv::Bytes(170, 1));
    const qv::Bytes hostInfo = qv::encodeFrame(qv::Bytes(19, 2));
    int served = 0;
    QEventLoop* waiting = nullptr;
    auto serve = [&](QTcpSocket* socket) -> QCoro::Task<> {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        qv::FrameStream frames(socket);
        try {
            co_await frames.read(2s);
            socket->write(reinterpret_cast<const char*>(helloKey.data()), qint64(helloKey.size()));
            co_await frames.read(2s);
            socket->write(reinterpret_cast<const char*>(hostInfo.data()), qint64(hostInfo.size()));
            co_await frames.read(2s);
        } catch (const std::exception&) {
        }
        ++served;
        if (waiting)
            waiting->quit();
    };
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = listener.nextPendingConnection())
            serve(socket);
    });

    DeviceThread deviceThread;
    const qv::Bytes hello(165, 3), auth(117, 4), deviceInfo(33, 5);
    for (auto _ : state) {
        const int before = served;
        const double start = threadCpuSeconds();
        auto device = deviceThread.post([&] {
            auto c = qv::device::DeviceConnection::open("127.0.0.1", listener.serverPort(), 2s);
            c.writeFrame(hello);
            c.readFrame(2s);
            c.writeFrame(auth);
            c.writeFrame(deviceInfo);
            c.readFrame(2s);
            return c;
        });
        QEventLoop loop;
        waiting = &loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (served == before)
            loop.exec();
        waiting = nullptr;
        state.SetIterationTime(threadCpuSeconds() - start);
        spinUntil([&] { return device.wait_for(0s) == std::future_status::ready; });
        device.get().close();
        // Served sockets belong to the listener until deleted here, outside the
        // measured time (the handshakes' own sockets go when their sessions end).
        qDeleteAll(listener.findChildren<QTcpSocket*>());
    }
}
BENCHMARK(BM_SocketFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The floor a handshake cannot go below: the host's own share of the
// public-key work, one P-256 key generation, one ECDH and one ECDSA
// verification, with the same code the handshakes use.
void BM_CryptoFloor(benchmark::State& state) {
    const qv::P256KeyPair device = qv::P256KeyPair::generate();
    const qv::Bytes message(32, 0x42);
    const qv::Bytes signature = device.sign(message);
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        const qv::P256KeyPair ephemeral = qv::P256KeyPair::generate();
        benchmark::DoNotOptimize(ephemeral.ecdh(device.publicKey()));
        benchmark::DoNotOptimize(qv::ecdsaP256Verify(device.publicKey(), message, signature));
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}
BENCHMARK(BM_CryptoFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
