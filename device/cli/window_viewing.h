#pragma once

#include <functional>

#include "device/device_connection.h"
#include "device/stream_viewer.h"

namespace qv::device::cli {

// Shows the stream in a window until the window is closed, `stopRequested`
// says so or the stream ends; the window's mouse, wheel and keys go to the
// host as input. `pictures` is set to the window's picture sink meanwhile.
// Everything runs on this thread: the window's event loop takes turns with
// the stream, so the connection is never used from two threads.
StreamViewer::Outcome watchInWindow(DeviceConnection& connection, StreamViewer& viewer,
                                    std::function<void(const DecodedPicture&)>& pictures,
                                    const std::function<bool()>& stopRequested);

}  // namespace qv::device::cli
