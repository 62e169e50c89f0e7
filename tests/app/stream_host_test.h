#pragma once

#include <QTemporaryDir>

#include "app/connection/clock_probe.h"
#include "app/input/input_controller.h"
#include "app/message_table.h"
#include "app/native/host_core.h"
#include "app/scripted_core.h"
#include "app/stream/media_path.h"
#include "app/stream/stream_controller.h"
#include "app/stream/viewer_registry.h"
#include "protocol/protocol_error.h"
#include "support/fixed_key_host.h"

namespace qv::test {

// The next message of `type` a device receives within the time, passing over
// others; nothing at the timeout or when the host closed the connection.
inline std::optional<ControlMessage> nextOfType(device::DeviceConnection& d, std::uint8_t type,
                                                std::chrono::milliseconds within) {
    return onDevice([&]() -> std::optional<ControlMessage> {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            std::optional<ControlMessage> m;
            try {
                m = d.receiveMessage(std::chrono::milliseconds(50));
            } catch (const ProtocolError&) {
                continue;  // nothing within 50 ms
            }
            if (!m)
                return std::nullopt;
            if (m->type == type)
                return m;
        }
        return std::nullopt;
    });
}

// A host with the picture stream and input over a host core library (the
// scripted one unless told otherwise), wired to its connections as the
// application wires them, and devices that talk to it over real sockets.
// No UDP port: every frame goes over TCP.
class StreamHostTest : public FixedKeyHostTest {
protected:
    explicit StreamHostTest(QString library = kScripted, StreamController::Hooks hooks = {})
        : core(std::move(library)), hooks(std::move(hooks)) {}

    void SetUp() override {
        FixedKeyHostTest::SetUp();
        ASSERT_TRUE(core.available());
        server.setMessageHandler(
            [this](ControlConnection& c, const ControlMessage& m) { dispatcher.dispatch(c, m); });
        QObject::connect(&server, &HostServer::connectionClosed, &stream,
                         [this](ControlConnection& c) { stream.leave(c); });
        QObject::connect(&server, &HostServer::connectionClosed, &stream,
                         [this](ControlConnection& c) { input.leave(c); });
    }

    QTemporaryDir logDir;
    HostCore core;
    DiagnosticLog log{QStringLiteral("stream.log"), logDir.path()};
    ViewerRegistry viewers;
    MediaPath media{&core.capture(), viewers, 0, clock};
    StreamController::Hooks hooks;
    StreamController stream{core, viewers, media, log, hooks};
    InputController input{core.input(), stream};
    ClockProbe clockProbe;
    RequestDispatcher dispatcher{
        messageTable({&clockProbe, &stream, &input}),
        RequestDispatcher::HostState{
            [] { return false; }, [this](const ControlConnection& c) { return stream.isViewer(c); },
            [](const ControlConnection&) { return false; }}};
};

}  // namespace qv::test
