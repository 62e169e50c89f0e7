// The library's dynamic symbol table, read by binutils: the application
// resolves exports by name, and nothing else may leak out of the library.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "support/test_paths.h"

// Runs nm over the built library, collects the names it defines dynamically into a set, and
// compares that set with the full expected list. Equality works both ways: a missing function
// fails the test and so does an extra symbol.
TEST(Exports, OnlyTheQvhcFunctionsAreExported) {
    const std::string command =
        std::string("nm -D --defined-only '") + qv::test::binPath("libqv_hostcore.so") + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char type = 0;
        char name[400] = {};
        // The first column, the address, is read but not stored, so a full line counts as two
        // conversions. The width 399 leaves room for the terminator in name.
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) {
            exported.insert(name);
        }
    }
    // Error text from nm shares this pipe and could parse as a symbol, so its exit status is
    // checked before the names are compared.
    ASSERT_EQ(pclose(p), 0) << "nm failed";
    // The linker's own section markers are always there.
    for (const char* marker : {"_edata", "_end", "__bss_start"}) {
        exported.erase(marker);
    }
    const std::set<std::string> want = {
        "qvhc_start",        "qvhc_start_window", "qvhc_stop",
        "qvhc_keyframe",     "qvhc_set_bitrate",  "qvhc_encoder_name",
        "qvhc_displays",     "qvhc_sharing_state", "qvhc_free",        "qvhc_udp_open",
        "qvhc_udp_send",     "qvhc_udp_queued",   "qvhc_udp_close",
        "qvhc_pointer",      "qvhc_scroll",       "qvhc_key",
        "qvhc_pen",          "qvhc_touch",        "qvhc_touch_available",
        "qvhc_windows",      "qvhc_window_fit",   "qvhc_windows_restore",
        "qvhc_apps",         "qvhc_icon",         "qvhc_launch",
        "qvhc_machine_stats", "qvhc_session_locked", "qvhc_unlock",
        "qvhc_wake",         "qvhc_keep_awake",   "qvhc_menu",
        "qvhc_menu_pick",    "qvhc_text_state",   "qvhc_text_edit"};
    EXPECT_EQ(exported, want);
}
