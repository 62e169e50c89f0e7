#pragma once

#include <X11/Xlib.h>
// X.h names a query class CursorShape; the capture interface uses the name
// for its cursor image type.
#undef CursorShape

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "x11/x11_connection.h"

namespace qvhc {

// Types characters that have no key in the layout on spare keycodes (no
// keysym, modifier or action), on a thread and an X connection of its own,
// so that the caller never waits for a keymap change. Characters queued close
// together form a run: each spare key the run needs is bound in one XKB map
// change, all of them are tapped, and the keys are unbound together once the
// run is over and clients had time to read the binding. A run with more
// distinct characters than there are spare keys rebinds the least recently
// bound ones, after that time.
class SpareKeyTypist {
public:
    using Clock = std::chrono::steady_clock;

    // Clients look a key up when they handle its event, after the notice of
    // the new binding; taking the binding away at once could make them read
    // it empty.
    static constexpr auto kSettle = std::chrono::milliseconds(50);

    SpareKeyTypist();
    // Types what is queued and restores the layout before it returns.
    ~SpareKeyTypist();
    SpareKeyTypist(const SpareKeyTypist&) = delete;
    SpareKeyTypist& operator=(const SpareKeyTypist&) = delete;

    // Queues one tap of keysym; returns at once.
    void type(KeySym keysym);
    // Queues a key of the layout (its press, its release or both, inside
    // shift's press when shift is not 0) behind the characters still
    // waiting: text keeps its order, and its run its one remap, without the
    // caller waiting for them.
    void layoutKey(KeyCode keycode, KeyCode shift, bool press, bool release);
    // Whether anything queued is still to be sent.
    bool busy() const;
    // Returns once every character queued so far reached the server, so that
    // input sent afterwards on any connection arrives after them.
    void flush();
    // Whether keycode is a spare key bound by this typist right now: such a
    // binding is the typist's, about to be taken away, never the layout's.
    bool owns(unsigned keycode) const;

private:
    // A character for a spare key, or (keysym NoSymbol) a key of the layout.
    struct Tap {
        KeySym keysym = NoSymbol;
        KeyCode keycode = 0;
        KeyCode shift = 0;
        bool press = true;
        bool release = true;
    };
    struct Spare {
        KeyCode keycode = 0;
        KeySym bound = NoSymbol;
        // When its binding reached the server, when it was last tapped.
        Clock::time_point boundAt{};
        Clock::time_point usedAt{};
    };

    void run();
    // Waits while characters keep arriving, so that a run is typed as one.
    void gather(std::unique_lock<std::mutex>& lock);
    Display* display();
    void typeRun(const std::vector<Tap>& run);
    void restore();
    bool remap(Display* d, const std::vector<Spare*>& changed);
    void setOwned(KeyCode keycode, KeySym keysym);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Tap> queue_;
    bool hurry_ = false;
    bool stopping_ = false;
    // What each keycode is bound to by us, for owns().
    std::array<KeySym, 256> owned_{};

    // The thread's own.
    std::unique_ptr<x11::Connection> connection_;
    std::vector<Spare> spares_;
    Clock::time_point lastTap_{};

    std::thread thread_;
};

}  // namespace qvhc
