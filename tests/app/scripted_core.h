#pragma once

#include <QCoreApplication>
#include <QLibrary>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "protocol/bytes.h"
#include "support/qt_test_paths.h"

// The scripted host core library: the binding loads it by file name, and
// tests reach the same loaded copy to script answers and count frees.
namespace qv::test {

inline const QString kScripted = qv::test::qBinPath("libqv_hostcore_scripted.so");

// The test's handle on the same loaded copy of the scripted library.
struct Script {
    template <typename Fn>
    static Fn fn(const char* name) {
        auto f = reinterpret_cast<Fn>(QLibrary::resolve(kScripted, name));
        if (!f)
            throw std::runtime_error(std::string("scripted library lacks ") + name);
        return f;
    }
    static void reset() { fn<void (*)()>("script_reset")(); }
    static void push(const char* name, std::int32_t value, const std::string& document = {}) {
        fn<void (*)(const char*, std::int32_t, const char*)>("script_push_result")(
            name, value, document.c_str());
    }
    // The answer an export gives whenever nothing was pushed for it.
    static void stand(const char* name, std::int32_t value, const std::string& document = {}) {
        fn<void (*)(const char*, std::int32_t, const char*)>("script_set_standing_result")(
            name, value, document.c_str());
    }
    static int calls(const char* name) { return fn<int (*)(const char*)>("script_calls")(name); }
    static std::int32_t capacity(const char* name, int index) {
        return fn<std::int32_t (*)(const char*, int)>("script_capacity")(name, index);
    }
    static void deliver(std::int32_t kind, const Bytes& bytes) {
        fn<void (*)(std::int32_t, const std::uint8_t*, std::int32_t)>("script_deliver")(
            kind, bytes.data(), std::int32_t(bytes.size()));
    }
    static void deliverDatagram(const Bytes& bytes) {
        fn<void (*)(const std::uint8_t*, std::int32_t)>("script_deliver_datagram")(
            bytes.data(), std::int32_t(bytes.size()));
    }
    static int live() { return fn<int (*)()>("script_live_buffers")(); }
    static int frees() { return fn<int (*)()>("script_frees")(); }
    static int unknownFrees() { return fn<int (*)()>("script_unknown_frees")(); }
    static bool lastCallOnThisThread() {
        const std::thread::id self = std::this_thread::get_id();
        return fn<int (*)(const std::thread::id*)>("script_last_call_on_thread_of")(&self) == 1;
    }
    static void setStart(std::int32_t result, std::int32_t width, std::int32_t height,
                         std::int32_t codec, std::int32_t display) {
        fn<void (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t)>(
            "script_set_start")(result, width, height, codec, display);
    }
    // While an export is held, its calls wait inside it.
    static void hold(const char* name, bool hold) {
        fn<void (*)(const char*, std::int32_t)>("script_hold")(name, hold);
    }
    // Whether a capture session runs in the library (started, not stopped since).
    static bool running() { return fn<std::int32_t (*)()>("script_running")() == 1; }
    static void setUdpOpen(std::int32_t result) {
        fn<void (*)(std::int32_t)>("script_set_udp_open")(result);
    }
    // The integer arguments of an export's last call.
    static std::vector<std::int64_t> lastArgs(const char* name) {
        std::int64_t args[64] = {};
        const int n =
            fn<int (*)(const char*, std::int64_t*, int)>("script_last_args")(name, args, 64);
        return std::vector<std::int64_t>(args, args + std::min(n, 64));
    }
};

// Runs posted deliveries, as the event loop would.
inline void drainEvents() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

}  // namespace qv::test
