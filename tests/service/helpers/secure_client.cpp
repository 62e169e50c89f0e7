// Plays the runner's part on the helper's socket for the tests: connects
// with the host core's SecurePipeClient and runs the requests named on its
// command line, printing one line per step.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture_geometry.h"
#include "linux/secure_pipe_client.h"
#include "linux/secure_screen.h"
#include "linux/service_settings.h"
#include "switching_capture.h"
#include "switching_input.h"
#include "x11/x11_capture.h"
#include "x11/x11_input.h"

using qvhc::PayloadReader;
using qvhc::PayloadWriter;
using qvhc::SecureMessageType;

namespace {

void open(qvhc::SecurePipeClient& client, uint32_t id) {
    PayloadWriter request;
    request.u32(id);
    std::vector<uint8_t> reply;
    if (!client.send(SecureMessageType::Open, request.bytes()) || !client.receive(SecureMessageType::Open, &reply)) {
        std::printf("open failed\n");
        return;
    }
    PayloadReader r(reply);
    const int ok = r.u8();
    const int w = r.i32(), h = r.i32();
    const int id2 = r.i32(), x = r.i32(), y = r.i32(), aw = r.i32(), ah = r.i32();
    std::printf("open ok=%d size=%dx%d area=%d,%d,%d,%d,%d%s\n", ok, w, h, id2, x, y, aw, ah,
                r.isShort() ? " short" : "");
}

void fetch(qvhc::SecurePipeClient& client, uint32_t timeout) {
    PayloadWriter request;
    request.u32(timeout);
    std::vector<uint8_t> reply;
    if (!client.send(SecureMessageType::Fetch, request.bytes()) ||
        !client.receive(SecureMessageType::Fetch, &reply)) {
        std::printf("fetch failed\n");
        return;
    }
    PayloadReader r(reply);
    const int status = r.i32();
    std::string frame;
    if (status == 1) {
        const int w = r.i32(), h = r.i32();
        const uint8_t* pixels = r.take(std::size_t(w) * std::size_t(h) * 4);
        if (pixels) {
            const uint8_t* centre = pixels + (std::size_t(h / 2) * std::size_t(w) + std::size_t(w / 2)) * 4;
            char text[64];
            std::snprintf(text, sizeof text, " size=%dx%d pixel=%02x%02x%02x", w, h, centre[2], centre[1], centre[0]);
            frame = text;
        }
    }
    const int cursor = r.u8();
    std::printf("fetch status=%d%s cursor=%d%s\n", status, frame.c_str(), cursor, r.isShort() ? " short" : "");
}

// Runs a display source the way the host's session worker does (a lost
// source is reopened 250 ms later) for `ms`, printing which side each new
// kind of frame came from and its centre pixel.
void capture(uint32_t displayId, uint32_t ms) {
    auto screen = std::make_shared<qvhc::SecureScreen>(qvhc::SecureScreen::ofThisSession());
    qvhc::SwitchingCapture source(
        int32_t(displayId), [](int32_t id) { return std::make_unique<qvhc::X11Capture>(id); },
        [screen] { return screen->shown(); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // QV_STOP_FILE: the test ends the capture early by creating it.
    const char* stopFile = std::getenv("QV_STOP_FILE");
    bool open = source.open();
    std::string last;
    while (std::chrono::steady_clock::now() < end && !(stopFile && access(stopFile, F_OK) == 0)) {
        qvhc::CapturedFrame frame;
        if (!open || source.acquire(100, &frame) < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            open = source.open();
            continue;
        }
        if (!frame.pixels) {
            continue;
        }
        const uint8_t* centre = frame.pixels + std::size_t(frame.height / 2) * std::size_t(frame.stride) +
                                std::size_t(frame.width / 2) * 4;
        const qvhc::DisplayInfo area = qvhc::CaptureGeometry::get();
        char line[128];
        std::snprintf(line, sizeof line, "capture secure=%d size=%dx%d area=%d,%d,%dx%d pixel=%02x%02x%02x",
                      source.secure() ? 1 : 0, frame.width, frame.height, area.x, area.y, area.width,
                      area.height, centre[2], centre[1], centre[0]);
        if (line != last) {
            std::printf("%s\n", line);
            std::fflush(stdout);
            last = line;
        }
    }
}

// The host's injector, made as the host makes it.
qvhc::SwitchingInput& injector() {
    static qvhc::SwitchingInput input = [] {
        auto screen = std::make_shared<qvhc::SecureScreen>(qvhc::SecureScreen::ofThisSession());
        auto elevated = std::make_shared<qvhc::ElevatedForeground>(qvhc::ServiceSettings::file(),
                                                                   qvhc::SecurePipeClient::steadyMs);
        return qvhc::SwitchingInput(std::make_unique<qvhc::X11Input>(),
                                    {[screen] { return screen->shown(); }, [elevated] { return elevated->inFront(); }});
    }();
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    // QV_TARGET_SESSION: the helper to reach, when the test runs the client
    // from another session than the helper's.
    qvhc::SecurePipeClient client(qvhc::SecureChannelPlace::fromEnvironment(), [] {
        const char* target = std::getenv("QV_TARGET_SESSION");
        return target ? std::string(target) : qvhc::SecurePipeClient::targetSession();
    });
    // "switching …": the host core's own source and injector, which find the
    // helper themselves.
    const bool switching = argc > 1 && std::strcmp(argv[1], "switching") == 0;
    if (!switching && !client.connect()) {
        std::printf("connect failed error=%d\n", client.lastError());
        return 1;
    }
    if (!switching) {
        std::printf("connected\n");
    }
    for (int i = switching ? 2 : 1; i < argc; ++i) {
        const std::string command = argv[i];
        auto number = [&] { return i + 1 < argc ? static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0)) : 0u; };
        if (command == "capture") {
            const uint32_t id = number();
            capture(id, number());
        } else if (command == "await") {
            // await PATH: waits (up to 20 s) until the test creates the file.
            const std::string path = i + 1 < argc ? argv[++i] : "";
            for (int k = 0; k < 1000 && access(path.c_str(), F_OK) != 0; ++k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else if (command == "inject") {
            // inject X Y BUTTONS WIDTH HEIGHT
            const int32_t x = int32_t(number()), y = int32_t(number()), buttons = int32_t(number());
            const int32_t w = int32_t(number()), h = int32_t(number());
            injector().pointer(x, y, buttons, w, h);
            std::printf("injected\n");
        } else if (command == "open") {
            open(client, number());
        } else if (command == "fetch") {
            fetch(client, number());
        } else if (command == "raw") {
            // raw TYPE SIZE: a request of SIZE zero bytes.
            const auto type = static_cast<SecureMessageType>(number());
            const std::vector<uint8_t> payload(number(), 0);
            std::printf("raw %s\n", client.send(type, payload) ? "sent" : "send failed");
        } else if (command == "rawreply") {
            // rawreply TYPE SIZE: the same, then the reply of that type.
            const auto type = static_cast<SecureMessageType>(number());
            const std::vector<uint8_t> payload(number(), 0);
            std::vector<uint8_t> reply;
            if (client.send(type, payload) && client.receive(type, &reply)) {
                std::printf("reply %zu bytes\n", reply.size());
            } else {
                std::printf("reply failed\n");
            }
        } else if (command == "pointer") {
            PayloadWriter request;
            for (int k = 0; k < 5; ++k) {
                request.u32(number());
            }
            std::printf("pointer %s\n", client.send(SecureMessageType::Pointer, request.bytes()) ? "sent" : "send failed");
        } else if (command == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(number()));
        } else if (command == "unlock") {
            const std::string password = i + 1 < argc ? argv[++i] : "";
            std::vector<uint8_t> payload;
            for (const char c : password) {  // ASCII is enough for the tests
                payload.push_back(static_cast<uint8_t>(c));
                payload.push_back(0);
            }
            std::printf("unlock %s\n", client.send(SecureMessageType::Unlock, payload) ? "sent" : "send failed");
        }
        std::fflush(stdout);
    }
    return 0;
}
