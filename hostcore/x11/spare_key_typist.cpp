#include "x11/spare_key_typist.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <memory>

namespace qvhc {

namespace {

// Characters closer together than this belong to one run; a run waits at
// most kGatherLimit for its last character.
constexpr auto kGatherGap = std::chrono::milliseconds(2);
constexpr auto kGatherLimit = std::chrono::milliseconds(20);

struct XkbDescDeleter {
    void operator()(XkbDescPtr xkb) const { XkbFreeKeyboard(xkb, 0, True); }
};
using XkbDesc = std::unique_ptr<XkbDescRec, XkbDescDeleter>;

XkbDesc currentMap(Display* d, unsigned int parts) {
    return XkbDesc(XkbGetMap(d, parts, XkbUseCoreKbd));
}

// A keycode the layout leaves unused: no keysym, no modifier, no action, so
// binding it changes no key a person may press.
bool unused(XkbDescPtr xkb, int keycode) {
    if (xkb->map->modmap && xkb->map->modmap[keycode] != 0) {
        return false;
    }
    if (xkb->server && xkb->server->key_acts && XkbKeyHasActions(xkb, keycode)) {
        return false;
    }
    const int count = XkbKeyNumSyms(xkb, keycode);
    const KeySym* syms = XkbKeySymsPtr(xkb, keycode);
    return std::all_of(syms, syms + count, [](KeySym k) { return k == NoSymbol; });
}

}  // namespace

SpareKeyTypist::SpareKeyTypist() : thread_([this] { run(); }) {}

SpareKeyTypist::~SpareKeyTypist() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        hurry_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SpareKeyTypist::type(KeySym keysym) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({keysym, 0, 0, true, true});
    }
    changed_.notify_all();
}

void SpareKeyTypist::layoutKey(KeyCode keycode, KeyCode shift, bool press, bool release) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({NoSymbol, keycode, shift, press, release});
    }
    changed_.notify_all();
}

bool SpareKeyTypist::busy() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

void SpareKeyTypist::flush() {
    std::unique_lock lock(mutex_);
    if (queue_.empty()) {
        return;
    }
    hurry_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return queue_.empty(); });
}

bool SpareKeyTypist::owns(unsigned keycode) const {
    std::lock_guard lock(mutex_);
    return keycode < owned_.size() && owned_[keycode] != NoSymbol;
}

void SpareKeyTypist::setOwned(KeyCode keycode, KeySym keysym) {
    std::lock_guard lock(mutex_);
    owned_[keycode] = keysym;
}

void SpareKeyTypist::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            const bool bound = std::any_of(spares_.begin(), spares_.end(),
                                           [](const Spare& s) { return s.bound != NoSymbol; });
            if (bound) {
                changed_.wait_until(lock, lastTap_ + kSettle, [this] { return !queue_.empty(); });
                if (queue_.empty()) {
                    lock.unlock();
                    restore();
                    lock.lock();
                }
                continue;
            }
            if (stopping_) {
                // Closed by the thread that used it: Xlib hangs closing a
                // connection another thread used once the server is gone.
                lock.unlock();
                connection_.reset();
                return;
            }
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            continue;
        }
        gather(lock);
        const std::vector<Tap> taps(queue_.begin(), queue_.end());
        lock.unlock();
        typeRun(taps);
        lock.lock();
        queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(taps.size()));
        if (queue_.empty()) {
            hurry_ = false;
        }
        changed_.notify_all();
    }
}

void SpareKeyTypist::gather(std::unique_lock<std::mutex>& lock) {
    const auto limit = Clock::now() + kGatherLimit;
    size_t seen = queue_.size();
    while (!hurry_ && Clock::now() < limit) {
        changed_.wait_for(lock, kGatherGap, [&] { return hurry_ || queue_.size() != seen; });
        if (queue_.size() == seen) {
            return;
        }
        seen = queue_.size();
    }
}

Display* SpareKeyTypist::display() {
    if (connection_ && !connection_->lost()) {
        return connection_->display();
    }
    // A new server holds none of our bindings.
    for (const Spare& s : spares_) {
        setOwned(s.keycode, NoSymbol);
    }
    spares_.clear();
    connection_ = x11::Connection::open();
    if (!connection_) {
        return nullptr;
    }
    Display* d = connection_->display();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    int xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (!XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor) ||
        !XkbQueryExtension(d, nullptr, &eventBase, &errorBase, &xkbMajor, &xkbMinor)) {
        connection_.reset();
        return nullptr;
    }
    // Input still arrives while another client grabs the server.
    XTestGrabControl(d, True);
    return d;
}

void SpareKeyTypist::typeRun(const std::vector<Tap>& run) {
    Display* d = display();
    if (!d) {
        return;
    }
    if (std::none_of(spares_.begin(), spares_.end(),
                     [](const Spare& s) { return s.bound != NoSymbol; })) {
        // Nothing of ours is bound: the layout may have changed since the
        // last run, so the unused keys are looked for again.
        spares_.clear();
        const XkbDesc xkb =
            currentMap(d, XkbKeySymsMask | XkbKeyActionsMask | XkbModifierMapMask);
        if (!xkb) {
            return;
        }
        // Highest first, as keyboards rarely send those.
        for (int keycode = xkb->max_key_code; keycode >= xkb->min_key_code; --keycode) {
            if (unused(xkb.get(), keycode)) {
                spares_.push_back({KeyCode(keycode)});
            }
        }
    }
    if (spares_.empty()) {
        return;
    }
    // Which spare key to rebind: the one whose character comes back last in
    // the run (or never), else the one used longest ago.
    auto nextUse = [&](const Spare& s, size_t from) {
        for (size_t i = from; i < run.size(); ++i) {
            if (run[i].keysym == s.bound) {
                return i;
            }
        }
        return run.size();
    };
    size_t next = 0;
    while (next < run.size()) {
        // One batch: as many characters as there are spare keys for.
        std::vector<Spare*> batch;
        std::vector<Spare*> rebound;
        std::vector<Tap> taps;
        auto inBatch = [&](const Spare* s) {
            return std::find(batch.begin(), batch.end(), s) != batch.end();
        };
        for (; next < run.size(); ++next) {
            Tap tap = run[next];
            if (tap.keysym == NoSymbol) {
                taps.push_back(tap);
                continue;
            }
            auto spare = std::find_if(spares_.begin(), spares_.end(),
                                      [&](const Spare& s) { return s.bound == tap.keysym; });
            if (spare == spares_.end()) {
                Spare* pick = nullptr;
                size_t pickNext = 0;
                for (Spare& s : spares_) {
                    if (inBatch(&s)) {
                        continue;
                    }
                    if (s.bound == NoSymbol) {
                        pick = &s;
                        break;
                    }
                    const size_t sNext = nextUse(s, next);
                    if (!pick || sNext > pickNext || (sNext == pickNext && s.usedAt < pick->usedAt)) {
                        pick = &s;
                        pickNext = sNext;
                    }
                }
                if (!pick) {
                    break;
                }
                if (pick->bound != NoSymbol) {
                    rebound.push_back(pick);
                }
                pick->bound = tap.keysym;
                spare = spares_.begin() + (pick - spares_.data());
            }
            if (!inBatch(&*spare)) {
                batch.push_back(&*spare);
            }
            tap.keycode = spare->keycode;
            taps.push_back(tap);
        }
        // A key that carried another character gets its new one only after
        // clients had the time to read its last tap.
        Clock::time_point readBy{};
        for (const Spare* s : rebound) {
            readBy = std::max(readBy, s->usedAt + kSettle);
        }
        std::this_thread::sleep_until(readBy);
        std::vector<Spare*> changed;
        for (Spare* s : batch) {
            if (s->boundAt == Clock::time_point{} ||
                std::find(rebound.begin(), rebound.end(), s) != rebound.end()) {
                changed.push_back(s);
            }
        }
        if (!changed.empty() && !remap(d, changed)) {
            return;
        }
        for (const Tap& tap : taps) {
            if (tap.shift != 0) {
                XTestFakeKeyEvent(d, tap.shift, True, CurrentTime);
            }
            if (tap.press) {
                XTestFakeKeyEvent(d, tap.keycode, True, CurrentTime);
            }
            if (tap.release) {
                XTestFakeKeyEvent(d, tap.keycode, False, CurrentTime);
            }
            if (tap.shift != 0) {
                XTestFakeKeyEvent(d, tap.shift, False, CurrentTime);
            }
        }
        XSync(d, False);
        lastTap_ = Clock::now();
        for (Spare* s : batch) {
            s->usedAt = lastTap_;
        }
    }
}

bool SpareKeyTypist::remap(Display* d, const std::vector<Spare*>& changed) {
    const XkbDesc xkb = currentMap(d, XkbKeySymsMask);
    if (!xkb) {
        return false;
    }
    int first = 255;
    int last = 0;
    for (Spare* s : changed) {
        const bool bind = s->bound != NoSymbol;
        KeySym* syms = XkbResizeKeySyms(xkb.get(), s->keycode, bind ? 1 : 0);
        if (bind && !syms) {
            return false;
        }
        XkbSymMapRec& entry = xkb->map->key_sym_map[s->keycode];
        entry.kt_index[0] = XkbOneLevelIndex;
        entry.group_info = XkbSetNumGroups(0, bind ? 1 : 0);
        entry.width = 1;
        if (bind) {
            syms[0] = s->bound;
        }
        first = std::min<int>(first, s->keycode);
        last = std::max<int>(last, s->keycode);
    }
    // One request for all of them: clients read the layout once per batch.
    // The keys between the changed ones go back as they are.
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = KeyCode(first);
    changes.num_key_syms = (unsigned char)(last - first + 1);
    if (!XkbChangeMap(d, xkb.get(), &changes)) {
        return false;
    }
    const auto now = Clock::now();
    for (Spare* s : changed) {
        s->boundAt = s->bound != NoSymbol ? now : Clock::time_point{};
        setOwned(s->keycode, s->bound);
    }
    return true;
}

void SpareKeyTypist::restore() {
    Display* d = display();
    std::vector<Spare*> bound;
    for (Spare& s : spares_) {
        if (s.bound != NoSymbol) {
            s.bound = NoSymbol;
            bound.push_back(&s);
        }
    }
    if (!d || bound.empty()) {
        return;
    }
    if (!remap(d, bound)) {
        // Not tried again: a server that refuses the change now would
        // refuse it every time.
        for (Spare* s : bound) {
            setOwned(s->keycode, NoSymbol);
        }
    }
    XSync(d, False);
}

}  // namespace qvhc
