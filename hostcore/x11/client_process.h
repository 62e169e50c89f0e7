#pragma once

#include <sys/types.h>

#include "x11/x11_connection.h"

namespace qvhc::x11 {

// The local process whose X connection created a window, as the X server
// itself knows it (the X-Resource extension's client ids). A window's own
// _NET_WM_PID is whatever its program wrote there; this is not. 0 when the
// server cannot tell: no extension, a remote client, a window gone.
pid_t clientProcess(Display* display, Window window);

}  // namespace qvhc::x11
