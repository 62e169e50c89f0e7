// A host core library whose answers a test scripts: the binding loads it by
// file name like the real one, and the test reaches the same loaded copy
// through the script_ functions to queue results, deliver buffers from a
// library thread and count what was freed.
//
// Its exports take their signatures from qv_hostcore.h, so a change there
// fails to compile here too. qvhc_wake is left out on purpose: it stands
// for an export that a library lacks.
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qv_hostcore.h"

// C linkage keeps the names unmangled, and default visibility keeps them findable by name in the
// loaded library even if the build hides other symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Callback = qvhc_delivery_callback;

// What one call of an export answers. The value is returned as it stands and is not derived from
// the document, so a test that wants the two to agree must script both.
struct Result {
    std::int32_t value;
    std::string document;
};

// The state shared by the script controls and the exports, guarded by the one mutex. The maps are
// keyed by export name, except that icon answers use a key per bundle.
struct Script {
    // Not recursive: recordCall, answer and allocate lock it themselves, so they must be called
    // without it held.
    std::mutex mutex;
    std::map<std::string, std::deque<Result>> results;
    std::map<std::string, Result> standing;  // answered once the queue is empty
    std::map<std::string, std::vector<std::int32_t>> capacities;  // per call
    std::map<std::string, int> calls;
    // Buffers handed to a callback and not yet given back through qvhc_free.
    std::set<void*> live;
    int frees = 0;
    int unknownFrees = 0;
    // Set by either kind of start. Neither a stop nor a reset clears it, so a test can still
    // deliver a buffer after the session has ended.
    Callback receive = nullptr;
    Callback udpReceive = nullptr;
    std::int32_t startResult = 1;
    // Width, height, codec and display, in that order; a window start reports only the first
    // three.
    std::int32_t startOutputs[4] = {1280, 720, 0, 0};
    std::int32_t touchAvailable = 1;
    std::int32_t udpOpenResult = 1;
    std::map<std::string, std::vector<std::int64_t>> lastArgs;
    std::thread::id lastCaller;
    std::u16string lastUnlock;
    std::vector<std::string> launches;
    // A session runs from a successful start until a stop.
    bool running = false;
    // Exports held: their calls wait inside until released.
    std::set<std::string> held;
    // Shared by every held export, so wakers notify all waiters and each one checks its own name
    // again.
    std::condition_variable released;
};

// Built on first use, which the language makes thread-safe, so exports and controls can come first
// in any order.
Script& script() {
    static Script instance;
    return instance;
}

// Waits inside an export while a test holds it.
void waitWhileHeld(std::unique_lock<std::mutex>& lock, const char* name) {
    // The wait gives up the mutex while it blocks, so the test can still call the controls,
    // including the one that releases it.
    script().released.wait(lock, [name] { return !script().held.count(name); });
}

// The arguments replace those of the previous call; only the count accumulates.
void recordCall(const char* name, std::vector<std::int64_t> args = {}) {
    std::lock_guard lock(script().mutex);
    script().calls[name] += 1;
    script().lastCaller = std::this_thread::get_id();
    script().lastArgs[name] = std::move(args);
}

// Follows the library's buffer rule: copy when the scripted document fits,
// and return whatever value the test queued.
std::int32_t answer(const char* name, char* buffer, std::int32_t capacity) {
    std::lock_guard lock(script().mutex);
    script().calls[name] += 1;
    script().lastCaller = std::this_thread::get_id();
    script().capacities[name].push_back(capacity);
    // Looking up an unknown name creates an empty queue, which then counts as nothing scripted.
    auto& queue = script().results[name];
    // The answer of an export that has neither a queued nor a standing result.
    Result result{0, {}};
    // Queued results go first, one per call. With 5 and 7 queued and 9 standing, the calls return
    // 5, 7, 9, 9.
    if (!queue.empty()) {
        result = queue.front();
        queue.pop_front();
    } else if (const auto standing = script().standing.find(name);
               standing != script().standing.end()) {
        result = standing->second;
    }
    // Strictly less: a 10-byte document is copied into a capacity of 11 but not of 10. No
    // terminator is written, and the returned value is the same whether or not the copy took
    // place.
    if (buffer && std::int64_t(result.document.size()) < capacity)
        std::memcpy(buffer, result.document.data(), result.document.size());
    return result.value;
}

// Allocates with malloc because qvhc_free releases with free; the receiver of the callback owns
// the buffer until then.
std::uint8_t* allocate(const std::uint8_t* bytes, std::int32_t length) {
    // At least one byte, because malloc(0) may return null and an empty delivery still needs a
    // pointer of its own to track.
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(length > 0 ? std::size_t(length) : 1));
    if (length > 0)
        std::memcpy(buffer, bytes, std::size_t(length));
    std::lock_guard lock(script().mutex);
    script().live.insert(buffer);
    return buffer;
}

// Hands a buffer over from a thread of the library, as the real one does.
void deliverFromThread(Callback callback, std::int32_t kind, const std::uint8_t* bytes,
                       std::int32_t length) {
    // Leaves before allocating, so a delivery without a receiver does not add to the live buffers.
    if (!callback)
        return;
    std::uint8_t* buffer = allocate(bytes, length);
    // Joining means the callback has returned by the time the control does, so a test can check
    // its effects at once. The mutex must be free here, since the callback may call qvhc_free,
    // which locks it.
    std::thread([=] { callback(kind, buffer, length); }).join();
}

}  // namespace

// ---- Script controls -------------------------------------------------------

EXPORT void script_reset() {
    // Puts the scripted answers and counters back to their defaults. The live buffers stay listed,
    // so one still held by the binding can be freed later without counting as unknown.
    std::lock_guard lock(script().mutex);
    Script& s = script();
    s.results.clear();
    s.capacities.clear();
    s.calls.clear();
    s.frees = 0;
    s.unknownFrees = 0;
    s.startResult = 1;
    s.startOutputs[0] = 1280;
    s.startOutputs[1] = 720;
    s.startOutputs[2] = 0;
    s.startOutputs[3] = 0;
    s.touchAvailable = 1;
    s.udpOpenResult = 1;
    s.lastArgs.clear();
    s.lastUnlock.clear();
    s.standing.clear();
    s.launches.clear();
    s.running = false;
    // Emptying the set before notifying lets calls that are still waiting inside an export return.
    s.held.clear();
    s.released.notify_all();
}

// While an export is held, its calls wait inside it: a slow capture start,
// a desktop whose accessibility interface does not answer, an injector that
// changes the keyboard map, a system bus that does not answer, a slow icon
// theme.
EXPORT void script_hold(const char* name, std::int32_t hold) {
    {
        // The set changes under the mutex, so a call cannot test its name and then miss the
        // notification before it starts to wait.
        std::lock_guard lock(script().mutex);
        if (hold)
            script().held.insert(name);
        else
            script().held.erase(name);
    }
    script().released.notify_all();
}

EXPORT std::int32_t script_running() {
    std::lock_guard lock(script().mutex);
    return script().running ? 1 : 0;
}

EXPORT void script_set_udp_open(std::int32_t result) {
    std::lock_guard lock(script().mutex);
    script().udpOpenResult = result;
}

// The integer arguments of an export's last call; how many there were.
EXPORT int script_last_args(const char* name, std::int64_t* out, int capacity) {
    // An export that was never called has an empty list here, so the result is 0.
    std::lock_guard lock(script().mutex);
    const auto& args = script().lastArgs[name];
    for (int i = 0; i < capacity && i < int(args.size()); ++i)
        out[i] = args[std::size_t(i)];
    // The full count even when fewer fitted: nine pen arguments with a capacity of 4 write four
    // values and return 9.
    return int(args.size());
}

// Stays in force until replaced or reset. The document must not be null here, as the string is
// built from it directly.
EXPORT void script_set_standing_result(const char* name, std::int32_t value, const char* document) {
    std::lock_guard lock(script().mutex);
    script().standing[name] = Result{value, document};
}

// The texts qvhc_launch was called with, joined by new lines.
EXPORT int script_launches(char* out, int capacity) {
    std::lock_guard lock(script().mutex);
    std::string all;
    for (const std::string& launch : script().launches)
        all += launch + "\n";
    // Returns the bytes copied, not the full length, and adds no terminator.
    const int n = std::min(int(all.size()), capacity);
    std::memcpy(out, all.data(), std::size_t(n));
    return n;
}

// Adds one answer behind those already queued; a null document stands for an empty one.
EXPORT void script_push_result(const char* name, std::int32_t value, const char* document) {
    std::lock_guard lock(script().mutex);
    script().results[name].push_back({value, document ? document : ""});
}

// A result of 1 lets a start succeed. Any other value is returned as it is, and the outputs are
// then left unwritten. Both kinds of start use this setting.
EXPORT void script_set_start(std::int32_t result, std::int32_t width, std::int32_t height,
                             std::int32_t codec, std::int32_t display) {
    std::lock_guard lock(script().mutex);
    script().startResult = result;
    script().startOutputs[0] = width;
    script().startOutputs[1] = height;
    script().startOutputs[2] = codec;
    script().startOutputs[3] = display;
}

EXPORT void script_set_touch_available(std::int32_t value) {
    std::lock_guard lock(script().mutex);
    script().touchAvailable = value;
}

EXPORT int script_calls(const char* name) {
    std::lock_guard lock(script().mutex);
    return script().calls[name];
}

// The capacity passed at call `index` of an export, or -1.
EXPORT std::int32_t script_capacity(const char* name, int index) {
    // Capacities are noted in answer, so only exports that go through it have entries; the index
    // counts from 0.
    std::lock_guard lock(script().mutex);
    const auto& list = script().capacities[name];
    return index < int(list.size()) ? list[std::size_t(index)] : -1;
}

// Compares thread ids inside the library, so the caller passes the address of its own id.
EXPORT int script_last_call_on_thread_of(const std::thread::id* id) {
    std::lock_guard lock(script().mutex);
    return script().lastCaller == *id;
}

EXPORT int script_unlock_text(char16_t* out, int capacity) {
    std::lock_guard lock(script().mutex);
    const int n = int(script().lastUnlock.size());
    std::memcpy(out, script().lastUnlock.data(),
                sizeof(char16_t) * std::size_t(std::min(n, capacity)));
    // The full length in code units, which can exceed what was copied.
    return n;
}

EXPORT void script_deliver(std::int32_t kind, const std::uint8_t* bytes, std::int32_t length) {
    Callback callback;
    {
        // Copies the pointer and lets go of the mutex, because the delivery locks it again and so
        // may the callback.
        std::lock_guard lock(script().mutex);
        callback = script().receive;
    }
    deliverFromThread(callback, kind, bytes, length);
}

EXPORT void script_deliver_datagram(const std::uint8_t* bytes, std::int32_t length) {
    Callback callback;
    {
        std::lock_guard lock(script().mutex);
        callback = script().udpReceive;
    }
    // Datagrams take the same path as session buffers but go to the callback given to
    // qvhc_udp_open, with kind 4.
    deliverFromThread(callback, 4, bytes, length);
}

EXPORT int script_live_buffers() {
    std::lock_guard lock(script().mutex);
    return int(script().live.size());
}

// Counts every call of qvhc_free, including those with an unknown pointer.
EXPORT int script_frees() {
    std::lock_guard lock(script().mutex);
    return script().frees;
}

// Frees of a pointer that was never handed out or was already freed.
EXPORT int script_unknown_frees() {
    std::lock_guard lock(script().mutex);
    return script().unknownFrees;
}

// ---- The exports the binding calls ---------------------------------------------

EXPORT std::int32_t qvhc_start(std::int32_t maxWidth, std::int32_t maxHeight, std::int32_t fps,
                               std::int64_t bitrate, std::int32_t hevc, std::int32_t displayId,
                               Callback cb, std::int32_t* w, std::int32_t* h, std::int32_t* codec,
                               std::int32_t* display) {
    // Recorded before the wait, so a test can see that the call has arrived while it is still
    // held.
    recordCall("qvhc_start", {maxWidth, maxHeight, fps, bitrate, hevc, displayId});
    std::unique_lock lock(script().mutex);
    // The scripted outcome is read after the wait, so changing it during a hold decides how this
    // start ends.
    waitWhileHeld(lock, "qvhc_start");
    script().receive = cb;
    // A failed start also ends a session that was running.
    script().running = script().startResult == 1;
    if (script().startResult != 1)
        return script().startResult;
    *w = script().startOutputs[0];
    *h = script().startOutputs[1];
    *codec = script().startOutputs[2];
    *display = script().startOutputs[3];
    return 1;
}

EXPORT std::int32_t qvhc_start_window(std::int64_t window, std::int32_t maxWidth,
                                      std::int32_t maxHeight, std::int32_t fps,
                                      std::int64_t bitrate, std::int32_t hevc, Callback cb,
                                      std::int32_t* w, std::int32_t* h, std::int32_t* codec) {
    // Unlike qvhc_start, this one never waits, and it has no display to report.
    recordCall("qvhc_start_window", {window, maxWidth, maxHeight, fps, bitrate, hevc});
    std::lock_guard lock(script().mutex);
    script().receive = cb;
    script().running = script().startResult == 1;
    if (script().startResult != 1)
        return script().startResult;
    *w = script().startOutputs[0];
    *h = script().startOutputs[1];
    *codec = script().startOutputs[2];
    return 1;
}

// Input: the arguments are recorded; pressure in millionths.
EXPORT void qvhc_pointer(std::int32_t x, std::int32_t y, std::int32_t buttons, std::int32_t width,
                         std::int32_t height) {
    recordCall("qvhc_pointer", {x, y, buttons, width, height});
}

EXPORT void qvhc_scroll(std::int32_t dx, std::int32_t dy) {
    recordCall("qvhc_scroll", {dx, dy});
}

EXPORT void qvhc_key(std::int32_t keyCode, std::int32_t down) {
    {
        // Waits before recording, so a held key does not show in the call count or arguments until
        // it is released.
        std::unique_lock lock(script().mutex);
        waitWhileHeld(lock, "qvhc_key");
    }
    // Goes through an unsigned type, so a key code with the top bit set is recorded as positive:
    // -1 becomes 4294967295.
    recordCall("qvhc_key", {std::uint32_t(keyCode), down});
}

EXPORT void qvhc_pen(std::int32_t x, std::int32_t y, std::int32_t phase, double pressure,
                     std::int32_t tiltX, std::int32_t tiltY, std::int32_t eraser,
                     std::int32_t width, std::int32_t height) {
    // Pressure becomes an integer to fit the argument list: 0.5 is recorded as 500000. Rounding
    // keeps a tiny floating-point error from losing a unit.
    recordCall("qvhc_pen", {x, y, phase, std::llround(pressure * 1'000'000), tiltX, tiltY, eraser,
                            width, height});
}

EXPORT void qvhc_touch(const std::int32_t* contacts, std::int32_t count, std::int32_t width,
                       std::int32_t height) {
    // Count, width and height, then four integers per contact: two contacts give 3 + 8 = 11
    // values. With null contacts only the first three are recorded.
    std::vector<std::int64_t> args{count, width, height};
    for (std::int32_t i = 0; contacts && i < 4 * count; ++i)
        args.push_back(contacts[i]);
    recordCall("qvhc_touch", std::move(args));
}

EXPORT void qvhc_stop() {
    recordCall("qvhc_stop");
    std::lock_guard lock(script().mutex);
    script().running = false;
}

EXPORT void qvhc_keyframe() {
    recordCall("qvhc_keyframe");
}

EXPORT void qvhc_set_bitrate(std::int64_t bitrate) {
    recordCall("qvhc_set_bitrate", {bitrate});
}

EXPORT void qvhc_windows_restore(std::int64_t window) {
    recordCall("qvhc_windows_restore", {window});
}

EXPORT void qvhc_window_fit(std::int64_t window, std::int32_t width, std::int32_t height) {
    recordCall("qvhc_window_fit", {window, width, height});
}

// A string literal lives as long as the library is loaded, so it must not go to qvhc_free.
EXPORT const char* qvhc_encoder_name() {
    return "scripted encoder";
}

EXPORT std::int32_t qvhc_displays(char* buffer, std::int32_t capacity) {
    return answer("qvhc_displays", buffer, capacity);
}

EXPORT std::int32_t qvhc_icon(const char* bundle, std::uint8_t* buffer, std::int32_t capacity) {
    // Each bundle has its own answers: "qvhc_icon:BUNDLE".
    const std::string name = std::string("qvhc_icon:") + bundle;
    {
        // The hold and this count use the plain name, while answer counts the bundle's name too:
        // one call for bundle "a" raises both "qvhc_icon" and "qvhc_icon:a".
        std::unique_lock lock(script().mutex);
        waitWhileHeld(lock, "qvhc_icon");
        script().calls["qvhc_icon"] += 1;
    }
    return answer(name.c_str(), reinterpret_cast<char*>(buffer), capacity);
}

// The argument list holds integers only, so the text is kept in a list of its own, copied from the
// caller.
EXPORT void qvhc_launch(const char* launch) {
    recordCall("qvhc_launch");
    std::lock_guard lock(script().mutex);
    script().launches.emplace_back(launch);
}

EXPORT std::int32_t qvhc_apps(char* buffer, std::int32_t capacity) {
    return answer("qvhc_apps", buffer, capacity);
}

EXPORT std::int32_t qvhc_windows(char* buffer, std::int32_t capacity) {
    return answer("qvhc_windows", buffer, capacity);
}

EXPORT std::int32_t qvhc_text_state(char* buffer, std::int32_t capacity) {
    return answer("qvhc_text_state", buffer, capacity);
}

EXPORT std::int32_t qvhc_machine_stats(char* buffer, std::int32_t capacity) {
    return answer("qvhc_machine_stats", buffer, capacity);
}

// The variant without it stands for a library that cannot read menus.
#ifndef QV_SCRIPTED_WITHOUT_MENU
EXPORT std::int32_t qvhc_menu(std::int32_t x, std::int32_t y, std::int32_t width,
                              std::int32_t height, std::int32_t bar, char* buffer,
                              std::int32_t capacity) {
    {
        std::unique_lock lock(script().mutex);
        // Stored before the wait, so a test can read the arguments of a held call; the call count
        // rises only in answer, after the release.
        script().lastArgs["qvhc_menu"] = {x, y, width, height, bar};
        waitWhileHeld(lock, "qvhc_menu");
    }
    return answer("qvhc_menu", buffer, capacity);
}
#endif

// Recorded as id, then the path.
EXPORT void qvhc_menu_pick(std::int32_t id, const std::int32_t* path, std::int32_t depth) {
    // Id 7 with the path 0, 2 is recorded as 7, 0, 2; the depth is the number of values after the
    // id.
    std::vector<std::int64_t> args{id};
    args.insert(args.end(), path, path + depth);
    recordCall("qvhc_menu_pick", std::move(args));
}

// Recorded as the four integers, then the text's code units.
EXPORT void qvhc_text_edit(std::int32_t a, std::int32_t b, const std::uint16_t* text,
                           std::int32_t length, std::int32_t c, std::int32_t d) {
    // The last two integers follow the text in the signature but are recorded before it, so the
    // text can have any length at the end.
    std::vector<std::int64_t> args{a, b, c, d};
    args.insert(args.end(), text, text + length);
    recordCall("qvhc_text_edit", std::move(args));
}

EXPORT std::int32_t qvhc_unlock(const std::uint16_t* text, std::int32_t length) {
    {
        std::lock_guard lock(script().mutex);
        script().lastUnlock.assign(text, text + length);
    }
    // 1 unless the test queued another result.
    const std::int32_t queued = answer("qvhc_unlock", nullptr, 0);
    // An empty queue and a queued 0 look the same here, and both come back as 1.
    return queued == 0 ? 1 : queued;
}

EXPORT std::int32_t qvhc_sharing_state() {
    return answer("qvhc_sharing_state", nullptr, 0);
}

EXPORT std::int32_t qvhc_session_locked() {
    {
        // The block ends before answer is called, because answer takes the mutex again.
        std::unique_lock lock(script().mutex);
        waitWhileHeld(lock, "qvhc_session_locked");
    }
    return answer("qvhc_session_locked", nullptr, 0);
}

EXPORT void qvhc_keep_awake(std::int32_t on) {
    recordCall("qvhc_keep_awake", {on});
}

EXPORT std::int32_t qvhc_touch_available() {
    std::lock_guard lock(script().mutex);
    return script().touchAvailable;
}

// The unnamed first argument is not recorded. The callback is kept whatever the scripted result
// is.
EXPORT std::int32_t qvhc_udp_open(std::int32_t, Callback cb) {
    recordCall("qvhc_udp_open");
    std::lock_guard lock(script().mutex);
    script().udpReceive = cb;
    return script().udpOpenResult;
}

EXPORT void qvhc_udp_close() {
    recordCall("qvhc_udp_close");
    std::lock_guard lock(script().mutex);
    // From here on a scripted datagram is dropped before a buffer is allocated for it.
    script().udpReceive = nullptr;
}

EXPORT void qvhc_free(void* p) {
    std::lock_guard lock(script().mutex);
    script().frees += 1;
    // Only a pointer still in the set reaches free. A second free of the same buffer, or a null
    // pointer, is counted as unknown instead of corrupting the heap, so the test can report it.
    if (script().live.erase(p) == 1)
        std::free(p);
    else
        script().unknownFrees += 1;
}
