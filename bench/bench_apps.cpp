// The apps list over 300 generated desktop entries: the first call of a
// process (every file read and parsed) and the calls after it (the listing
// reused while nothing it was built from changed). Goals: cold <= 100 ms,
// warm <= 1 ms. GIO's own app list over the same tree is the reference.
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display_list.h"
#include "xdg/app_catalog.h"

namespace {

constexpr int kEntries = 300;

std::string root;

void write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::trunc) << text;
    chmod(path.c_str(), mode);
}

// Entries like a distribution's: translated names and comments, categories,
// MIME types, actions; some in sub-folders, some overridden by the user,
// some hidden.
void makeTree() {
    char tmpl[] = "/tmp/qvhcBenchAppsXXXXXX";
    root = mkdtemp(tmpl);
    const char* langs[] = {"de", "fr", "es", "it", "pt_BR", "ru", "ja", "zh_CN", "pl", "nl", "sv"};
    for (int i = 0; i < kEntries; ++i) {
        const std::string program = "app" + std::to_string(i % 100);
        write(root + "/bin/" + program, "#!/bin/sh\n", 0755);
        std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
        text += "Name=Application " + std::to_string(i) + "\n";
        text += "GenericName=Generic Tool\nComment=Does useful things for number " +
                std::to_string(i) + "\n";
        for (const char* l : langs) {
            text += std::string("Name[") + l + "]=Anwendung " + std::to_string(i) + " " + l + "\n";
            text += std::string("Comment[") + l + "]=Macht nützliche Dinge\n";
        }
        text += "Exec=" + program + " --new-window %U\nIcon=app-icon-" + std::to_string(i) + "\n";
        text += "Terminal=false\nCategories=Utility;Development;\n";
        text += "MimeType=text/plain;text/x-c;application/json;\nStartupNotify=true\n";
        if (i % 20 == 0) {
            text += "NoDisplay=true\n";
        }
        const std::string actions =
            "Actions=new;\n\n[Desktop Action new]\nName=New Window\nExec=" + program + " --new\n";
        const std::string dir =
            root + (i % 3 == 0 ? "/data/local/applications" : "/data/system/applications");
        const std::string sub = i % 7 == 0 ? "/vendor" : "";
        write(dir + sub + "/org.example.App" + std::to_string(i) + ".desktop", text + actions);
        if (i % 25 == 0) {
            write(root + "/home/.local/share/applications/org.example.App" + std::to_string(i) +
                      ".desktop",
                  text + "Hidden=true\n" + actions);
        }
    }
    setenv("HOME", (root + "/home").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    setenv("XDG_DATA_DIRS", (root + "/data/local:" + root + "/data/system").c_str(), 1);
    setenv("PATH", (root + "/bin:/usr/bin:/bin").c_str(), 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
}

std::vector<char> buffer(1 << 20);

void copyOut(const qvhc::AppCatalog::Listing& listing) {
    benchmark::DoNotOptimize(
        qvhc::copyJsonResult(listing.json, buffer.data(), int32_t(buffer.size())));
}

// A fresh catalog each time: every entry read, parsed and resolved.
void BM_AppsCold(benchmark::State& state) {
    size_t apps = 0;
    for (auto _ : state) {
        qvhc::AppCatalog catalog;
        auto listing = catalog.listing();
        copyOut(*listing);
        apps = listing->apps.size();
    }
    state.counters["apps"] = double(apps);
}
BENCHMARK(BM_AppsCold)->Unit(benchmark::kMillisecond);

void BM_AppsWarm(benchmark::State& state) {
    qvhc::AppCatalog catalog;
    catalog.listing();
    for (auto _ : state) {
        copyOut(*catalog.listing());
    }
}
BENCHMARK(BM_AppsWarm)->Unit(benchmark::kMicrosecond);

// Reference: GIO's list of all apps over the same folders.
void BM_GioAllApps(benchmark::State& state) {
    for (auto _ : state) {
        GList* all = g_app_info_get_all();
        benchmark::DoNotOptimize(all);
        g_list_free_full(all, g_object_unref);
    }
}
BENCHMARK(BM_GioAllApps)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    makeTree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(root);
    return 0;
}
