#include "x11/x11_connection.h"

#include <X11/extensions/Xrandr.h>

#include <atomic>
#include <mutex>

namespace qvhc::x11 {

namespace {

std::mutex trapMutex;
// Written under trapMutex; read by the handler, which runs on whichever
// thread reads a connection's errors, trapped or not.
std::atomic<Display*> trapDisplay{nullptr};
std::atomic<unsigned long> trapSerial{~0UL};
std::atomic<int> trappedErrors{0};
std::atomic<int> firstTrappedCode{0};

int recordError(Display* d, XErrorEvent* e) {
    // Errors are only ever expected inside an ErrorTrap; outside one they
    // are still swallowed, because Xlib's default handler ends the process.
    // Another connection's errors never count against the trap.
    if (d == trapDisplay.load() && e->serial >= trapSerial.load()) {
        if (trappedErrors.fetch_add(1) == 0) {
            firstTrappedCode.store(e->error_code);
        }
    }
    return 0;
}

int ignoreIoError(Display*) {
    return 0;
}

void installHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(recordError);
        XSetIOErrorHandler(ignoreIoError);
    });
}

}  // namespace

std::unique_ptr<Connection> Connection::open() {
    installHandlers();
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        return nullptr;
    }
    std::unique_ptr<Connection> c(new Connection(d));
    XSetIOErrorExitHandler(d, &Connection::onConnectionLost, c.get());
    return c;
}

bool Connection::pointerOnRoot(int* rootX, int* rootY) const {
    Window rootReturn = 0;
    Window child = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    return XQueryPointer(display_, root(), &rootReturn, &child, rootX, rootY, &winX, &winY,
                         &mask) != 0;
}

void Connection::onConnectionLost(Display*, void* self) {
    static_cast<Connection*>(self)->lost_.store(true);
}

Connection::~Connection() {
    XCloseDisplay(display_);
}

ErrorTrap::ErrorTrap(Display* d) : display_(d) {
    trapMutex.lock();
    trappedErrors.store(0);
    firstTrappedCode.store(0);
    firstSerial_ = NextRequest(d);
    trapSerial.store(firstSerial_);
    trapDisplay.store(d);
}

ErrorTrap::~ErrorTrap() {
    trapDisplay.store(nullptr);
    trapSerial.store(~0UL);
    trapMutex.unlock();
}

bool ErrorTrap::failed() {
    XSync(display_, False);
    return trappedErrors.load() != 0;
}

int ErrorTrap::firstErrorCode() const {
    return firstTrappedCode.load();
}

std::vector<Monitor> monitors(Display* d) {
    std::vector<Monitor> list;
    int eventBase = 0;
    int errorBase = 0;
    int count = 0;
    XRRMonitorInfo* info = nullptr;
    if (XRRQueryExtension(d, &eventBase, &errorBase)) {
        info = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
    }
    for (int i = 0; i < count; ++i) {
        Monitor m;
        m.info.id = i;
        m.rootX = info[i].x;
        m.rootY = info[i].y;
        m.info.width = info[i].width;
        m.info.height = info[i].height;
        m.info.primary = info[i].primary != 0;
        list.push_back(m);
    }
    if (info) {
        XRRFreeMonitors(info);
    }
    if (list.empty()) {
        Monitor m;
        m.info.width = DisplayWidth(d, DefaultScreen(d));
        m.info.height = DisplayHeight(d, DefaultScreen(d));
        m.info.primary = true;
        list.push_back(m);
    }
    size_t primary = list.size();
    for (size_t i = 0; i < list.size() && primary == list.size(); ++i) {
        if (list[i].info.primary) {
            primary = i;
        }
    }
    for (size_t i = 0; i < list.size() && primary == list.size(); ++i) {
        if (list[i].rootX == 0 && list[i].rootY == 0) {
            primary = i;
        }
    }
    if (primary == list.size()) {
        primary = 0;
    }
    // Coordinates are relative to the primary display, as clients expect:
    // a display left of it has a negative x.
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].info.primary = i == primary;
        list[i].info.x = list[i].rootX - list[primary].rootX;
        list[i].info.y = list[i].rootY - list[primary].rootY;
    }
    return list;
}

}  // namespace qvhc::x11
