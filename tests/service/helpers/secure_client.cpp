// Plays the runner's part on the helper's socket for the tests: connects
// with the host core's SecurePipeClient and runs the requests named on its
// command line, printing one line per step.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "linux/secure_pipe_client.h"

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

}  // namespace

int main(int argc, char** argv) {
    // QV_TARGET_SESSION: the helper to reach, when the test runs the client
    // from another session than the helper's.
    qvhc::SecurePipeClient client(qvhc::SecureChannelPlace::fromEnvironment(), [] {
        const char* target = std::getenv("QV_TARGET_SESSION");
        return target ? std::string(target) : qvhc::SecurePipeClient::targetSession();
    });
    if (!client.connect()) {
        std::printf("connect failed error=%d\n", client.lastError());
        return 1;
    }
    std::printf("connected\n");
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        auto number = [&] { return i + 1 < argc ? static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0)) : 0u; };
        if (command == "open") {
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
