// Starting apps: real programs started from fixture desktop entries, whose
// effects (files, their own view of their process) are read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_core_library.h"
#include "xdg_fixture.h"

namespace {

using qvtest::HostCoreLibrary;
using qvtest::XdgFixture;

// Starts fixture desktop entries through the library's launch call and judges them by the files
// the started programs leave behind. launch gives the tests no result, so they poll with
// waitForFile and then compare folder contents or read a report the program wrote about itself.
// Together they cover how Exec is split into arguments, what the new process inherits, terminal
// apps, and which ids may start at all.
std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// Real processes take real time; a generous bound for a loaded machine.
bool waitForFile(const std::string& path) {
    // At most 1000 polls 10 ms apart, so about ten seconds before giving up.
    for (int i = 0; i < 1000; ++i) {
        if (std::filesystem::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A file that cannot be opened gives an empty string. zombieChildren relies on this for entries of
// /proc that are not processes and for processes that end during the scan.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Children of this process that are zombies.
std::vector<int> zombieChildren() {
    std::vector<int> zombies;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = readFile(e.path().string() + "/stat");
        // The program name stands in parentheses and may itself contain spaces or ")", so the
        // fields are read after the last one. From "71 (a) b) Z 40 ..." the scan gets state Z and
        // parent 40.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == getpid() && state == 'Z') {
            zombies.push_back(std::atoi(e.path().filename().c_str()));
        }
    }
    return zombies;
}

// Characters that mean something to a shell must reach touch unchanged, as part of one file name.
TEST(AppsLaunch, ShellSyntaxInExecIsOnlyText) {
    XdgFixture fx;
    struct Case {
        const char* id;
        std::string execTail;  // after "/usr/bin/touch " and the output folder
        std::string file;      // the one file that must appear
    };
    // In the file, \\$ and \\` are a quoted $ and ` once the file's own
    // escapes are undone.
    const Case cases[] = {
        {"quoted", "/a;b\\\\$(touch x)\\\\`touch y\\\\`|touch z\"",
         "a;b$(touch x)`touch y`|touch z"},
        {"bare", "/semi;colon|pipe&amp>gt", "semi;colon|pipe&amp>gt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string out = fx.root() + "/out-" + c.id;
        std::filesystem::create_directories(out);
        // A tail that ends in a quote needs its opening quote before the output folder, so that
        // folder and tail form one argument.
        const bool quoted = c.execTail.back() == '"';
        // Path makes the output folder the working directory, so a relative "touch x" run by a
        // shell would leave its file there too.
        XdgFixture::entry(fx.userApps(), std::string(c.id) + ".desktop",
                          "Type=Application\nName=" + std::string(c.id) + "\nPath=" + out +
                              "\nExec=/usr/bin/touch " + (quoted ? "\"" : "") + out + c.execTail +
                              "\n");
        HostCoreLibrary::get().launch((std::string(c.id) + ".desktop").c_str());
        ASSERT_TRUE(waitForFile(out + "/" + c.file));
        // Anything a shell would have made lands in the same folder.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Comparing the whole set catches a split or altered name as well as an extra file.
        EXPECT_EQ(filesIn(out), std::set<std::string>{c.file});
    }
}

// A Python probe reports its own descriptors, signal state, session, parent, folder, environment
// and arguments, which are then compared with what this process deliberately set up.
TEST(AppsLaunch, ProgramIsDetachedWithACleanStart) {
    XdgFixture fx;
    const std::string probe = fx.root() + "/probe.py";
    // The report is written under a temporary name and renamed when complete, so waitForFile
    // cannot see half a file. Listing /proc/self/fd opens a descriptor that is closed again before
    // its link is read; the OSError branch drops it from the report.
    XdgFixture::write(probe,
                      "import os, sys\n"
                      "out = sys.argv[1]\n"
                      "fds = sorted(os.listdir('/proc/self/fd'))\n"
                      "lines = []\n"
                      "for fd in fds:\n"
                      "    try:\n"
                      "        lines.append('fd%s=%s' % (fd, os.readlink('/proc/self/fd/' + fd)))\n"
                      "    except OSError:\n"
                      "        pass\n"
                      "status = open('/proc/self/status').read().splitlines()\n"
                      "for l in status:\n"
                      "    if l.startswith('SigBlk:') or l.startswith('SigIgn:'):\n"
                      "        lines.append(l.replace(':\\t', '='))\n"
                      "lines.append('leader=%d' % (os.getsid(0) == os.getpid()))\n"
                      "lines.append('ppid=%d' % os.getppid())\n"
                      "lines.append('cwd=' + os.getcwd())\n"
                      "lines.append('mark=' + os.environ.get('QV_LAUNCH_MARK', ''))\n"
                      "for a in sys.argv[2:]:\n"
                      "    lines.append('arg=' + a)\n"
                      "open(out + '.tmp', 'w').write('\\n'.join(lines) + '\\n')\n"
                      "os.rename(out + '.tmp', out)\n");
    const std::string work = fx.root() + "/work";
    std::filesystem::create_directories(work);
    const std::string home = fx.root() + "/home";
    struct Case {
        const char* id;
        std::string pathKey;
        std::string cwd;
    };
    // Without a Path key the program is expected to start in the fixture's home folder.
    const Case cases[] = {{"with-path", "Path=" + work + "\n", work}, {"no-path", "", home}};

    // What the program must not inherit: a descriptor without close-on-exec,
    // a blocked signal and an ignored one.
    const int leaked = open(probe.c_str(), O_RDONLY);
    ASSERT_GE(leaked, 0);
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    struct sigaction ignore = {}, oldUsr2 = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR2, &ignore, &oldUsr2);
    // Unlike descriptors and signal settings, the environment must be passed on; this mark shows
    // that it was.
    fx.setEnv("QV_LAUNCH_MARK", "session value");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string result = fx.root() + "/" + c.id + ".txt";
        const std::string entryPath = fx.userApps() + "/" + c.id + ".desktop";
        XdgFixture::entry(fx.userApps(), std::string(c.id) + ".desktop",
                          "Type=Application\nName=Probe App\nIcon=probe-icon\n" + c.pathKey +
                              "Exec=/usr/bin/python3 " + probe + " " + result +
                              " %F --name=%c %i %k 100%% %u %d\n");
        HostCoreLibrary::get().launch((std::string(c.id) + ".desktop").c_str());
        // The intermediate child is reaped before the call returns.
        EXPECT_TRUE(zombieChildren().empty());
        ASSERT_TRUE(waitForFile(result));

        // Arguments keep their order in a list, because they all share the key "arg". The other
        // lines are split at their first "=", so a value may contain more of them.
        std::map<std::string, std::string> facts;
        std::vector<std::string> args;
        std::istringstream lines(readFile(result));
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (line.starts_with("arg=")) {
                args.push_back(line.substr(4));
            } else if (eq != std::string::npos) {
                facts[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        EXPECT_EQ(facts["fd0"], "/dev/null");
        EXPECT_EQ(facts["fd1"], "/dev/null");
        EXPECT_EQ(facts["fd2"], "/dev/null");
        // Any descriptor beyond the standard three fails here, which includes the one opened on
        // purpose above.
        for (const auto& [key, value] : facts) {
            if (key.starts_with("fd")) {
                EXPECT_TRUE(key == "fd0" || key == "fd1" || key == "fd2") << key << " " << value;
            }
        }
        // The mask is printed as 16 hexadecimal digits, one bit for each signal; all zeros means
        // nothing is blocked.
        EXPECT_EQ(facts["SigBlk"], "0000000000000000");
        // SIGUSR2 is bit 11; Python ignores SIGPIPE and SIGXFSZ by itself.
        EXPECT_EQ(std::stoull(facts["SigIgn"], nullptr, 16) & (1ull << (SIGUSR2 - 1)), 0u);
        // The program leads a session of its own, so it is not tied to the session of the process
        // that launched it.
        EXPECT_EQ(facts["leader"], "1");
        // The intermediate child has exited, so the program has been handed to another parent.
        EXPECT_NE(facts["ppid"], std::to_string(getpid()));
        EXPECT_EQ(facts["cwd"], c.cwd);
        EXPECT_EQ(facts["mark"], "session value");
        // %F, %u and %d vanish since no file is passed. %c expands inside its argument without
        // being split at the space, %i becomes two arguments, %k the path of the entry, and %% a
        // single percent sign.
        EXPECT_EQ(args, (std::vector<std::string>{"--name=Probe App", "--icon", "probe-icon",
                                                  entryPath, "100%"}));
    }
    // Signal settings belong to the process and the mask to this thread, so they are put back for
    // the tests that run after this one.
    sigaction(SIGUSR2, &oldUsr2, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(leaked);
}

TEST(AppsLaunch, TerminalAppsRunInTheTerminal) {
    XdgFixture fx;
    const std::string result = fx.root() + "/terminal.txt";
    XdgFixture::write(fx.bin() + "/x-terminal-emulator",
                      "#!/usr/bin/python3\nimport sys\nopen('" + result +
                          ".tmp', 'w').write('\\n'.join(sys.argv[1:]))\nimport os\nos.rename('" +
                          result + ".tmp', '" + result + "')\n",
                      0755);
    fx.program("fixture-tool");
    XdgFixture::entry(fx.userApps(), "tool.desktop",
                      "Type=Application\nName=Tool\nTerminal=true\nExec=fixture-tool --flag %f\n");
    HostCoreLibrary::get().launch("tool.desktop");
    ASSERT_TRUE(waitForFile(result));
    // The program and its flag arrive as separate arguments after -e, and %f disappears because
    // there is no file to open.
    EXPECT_EQ(readFile(result), "-e\nfixture-tool\n--flag");
}

TEST(AppsLaunch, OnlyListedIdsStart) {
    XdgFixture fx;
    // Each entry touches a file of a different name, so the folder's contents tell which of them
    // ran.
    const std::string out = fx.root() + "/out";
    std::filesystem::create_directories(out);
    XdgFixture::entry(fx.userApps(), "good.desktop",
                      "Type=Application\nName=Good\nExec=/usr/bin/touch " + out + "/good\n");
    // NoDisplay keeps this entry out of the list, and an id that is not listed must not start even
    // when it is spelled correctly.
    XdgFixture::entry(
        fx.userApps(), "secret.desktop",
        "Type=Application\nName=Secret\nNoDisplay=true\nExec=/usr/bin/touch " + out + "/secret\n");
    XdgFixture::entry(
        fx.userApps(), "uninstall.desktop",
        "Type=Application\nName=Uninstall Good\nExec=/usr/bin/touch " + out + "/uninstall\n");
    const std::string elsewhere = fx.root() + "/elsewhere";
    // A valid entry outside the application folders, to be reached below by an absolute path and
    // by climbing with "..".
    XdgFixture::entry(elsewhere, "evil.desktop",
                      "Type=Application\nName=Evil\nExec=/usr/bin/touch " + out + "/evil\n");

    auto& lib = HostCoreLibrary::get();
    // The texts cover an unknown id, an empty one, a missing suffix, wrong case, unlisted entries,
    // paths, a bare command and a valid id with shell text after it. Ids are matched whole and
    // exactly.
    for (const std::string& text :
         {std::string("nope.desktop"), std::string(""), std::string("good"),
          std::string("GOOD.desktop"), std::string("secret.desktop"),
          std::string("uninstall.desktop"), elsewhere + "/evil.desktop",
          std::string("../../../elsewhere/evil.desktop"), "/usr/bin/touch " + out + "/typed",
          "good.desktop; touch " + out + "/typed"}) {
        lib.launch(text.c_str());
    }
    lib.launch(nullptr);
    // The valid id goes last: once its file exists, the earlier calls have had at least as long,
    // plus the pause below, to leave theirs.
    lib.launch("good.desktop");
    ASSERT_TRUE(waitForFile(out + "/good"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(filesIn(out), std::set<std::string>{"good"});
}

}  // namespace
