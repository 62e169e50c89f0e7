#include "x11/client_process.h"

#include <X11/extensions/XRes.h>

namespace qvhc::x11 {
namespace {

// The extension's record of what to ask about one client, as its query
// takes it (the third parameter).
template <typename>
struct QueryRecord;
template <typename Result, typename First, typename Count, typename Record, typename... Rest>
struct QueryRecord<Result (*)(First, Count, Record*, Rest...)> {
    using Type = Record;
};
using ClientQuery = QueryRecord<decltype(&XResQueryClientIds)>::Type;

}  // namespace

pid_t clientProcess(Display* display, Window window) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Client ids (and with them pids) came with version 1.2.
    if (!window || !XResQueryExtension(display, &eventBase, &errorBase) ||
        !XResQueryVersion(display, &major, &minor) || (major == 1 && minor < 2)) {
        return 0;
    }
    // The window's client, asked for its process id.
    ClientQuery wanted{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    ErrorTrap trap(display);
    const Status status = XResQueryClientIds(display, 1, &wanted, &count, &ids);
    const bool failed = trap.failed();
    pid_t pid = 0;
    if (status == Success && !failed) {
        for (long i = 0; i < count && pid <= 0; ++i) {
            pid = XResGetClientPid(&ids[i]);
        }
    }
    if (ids) {
        XResClientIdsDestroy(count, ids);
    }
    return pid > 0 ? pid : 0;
}

}  // namespace qvhc::x11
