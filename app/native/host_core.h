#pragma once

#include <QString>

#include "app/native/capture_binding.h"
#include "app/native/desktop_binding.h"
#include "app/native/host_core_library.h"
#include "app/native/input_binding.h"
#include "app/native/machine_binding.h"

namespace qv {

// The application's only way into the host core library: the loaded library
// and its exports grouped by concern. Without the library the host still
// pairs and serves information, and every call returns its "no result" value.
class HostCore {
public:
    // `path` overrides where the library is looked for (tests).
    explicit HostCore(QString path = {})
        : library_(std::move(path)),
          capture_(library_),
          input_(library_),
          desktop_(library_),
          machine_(library_) {}

    bool available() { return library_.available(); }
    bool hasExport(const char* name) { return library_.hasExport(name); }

    CaptureBinding& capture() { return capture_; }
    InputBinding& input() { return input_; }
    DesktopBinding& desktop() { return desktop_; }
    MachineBinding& machine() { return machine_; }

private:
    HostCoreLibrary library_;
    CaptureBinding capture_;
    InputBinding input_;
    DesktopBinding desktop_;
    MachineBinding machine_;
};

}  // namespace qv
