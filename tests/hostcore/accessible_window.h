#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "window_desktop.h"

namespace qvtest {

enum class Toolkit { Gtk, Qt };
const char* toolkitName(Toolkit toolkit);

// A test program with the same menus, fields and commands in either
// toolkit (helpers/accessible_window.py for GTK, qv_accessible_qt_window
// for Qt), a process of its own on the suite's display and session bus: its
// menus, entries and the "picked TITLE" lines it prints when an item runs.
class AccessibleWindow {
public:
    explicit AccessibleWindow(const std::vector<std::string>& arguments = {},
                              Toolkit toolkit = Toolkit::Gtk);
    explicit AccessibleWindow(Toolkit toolkit) : AccessibleWindow({}, toolkit) {}
    ~AccessibleWindow();
    AccessibleWindow(const AccessibleWindow&) = delete;
    AccessibleWindow& operator=(const AccessibleWindow&) = delete;

    bool ok() const { return id_ != 0; }
    uint64_t id() const { return id_; }
    // Sends one JSON command and waits for its "ok"; false on a timeout.
    bool command(const std::string& json);
    // The focused field as the program sees it: {"text":T,"start":S,"end":E}
    // (offsets in characters), empty on a timeout.
    std::string read();
    // The next line starting with "picked ", without the prefix; empty when
    // none comes within timeoutMs.
    std::string nextPick(int timeoutMs);

private:
    // The next line of output; false when none comes within timeoutMs.
    bool line(std::string* out, int timeoutMs);
    // Waits for a line starting with prefix, keeping picks seen meanwhile.
    bool lineStarting(const std::string& prefix, std::string* rest, int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    uint64_t id_ = 0;
    std::string buffered_;
    std::vector<std::string> picks_;
};

// Window tests whose programs also join a private session bus (started
// through scripts/start-session-bus.sh, with the accessibility bus that it
// activates), ended with all its services after the suite.
class AccessibleDesktopSuite : public WindowDesktopSuite {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static pid_t bus;
    static std::string busAddress;
};

}  // namespace qvtest
