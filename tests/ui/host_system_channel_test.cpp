// The runner's side of the host system channel, through the real window,
// tray and autostart entry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include "runner/host_system_channel.h"
#include "runner/main_window.h"
#include "runner/tray_icon.h"
#include "support/event_loop.h"

namespace qv {
namespace {

// Drives the runner's end of the channel as the application would: call() sends a method in, and
// the handler set in SetUp() collects in received what comes out the other way. systemctl and
// pkexec are shell scripts in a temporary folder, steered and observed through small files beside
// them. Service checks and elevated runs finish in processes of their own, so the tests poll with
// runUntil() until a result shows. The test that changes file owners has to run as root.
class HostSystemChannelTest : public testing::Test {
protected:
    // Without an argument the method gets an invalid QVariant, the same as a call that carries
    // none.
    MethodResult call(const QString& method, const QVariant& argument = {}) {
        return channel.channel().callRunner(method, argument);
    }
    // What the runner told the application, in order.
    QStringList received;

    // Both folders have to be declared before channel: its initialiser passes config.path() on,
    // and servicePlaces() writes into settings.
    QTemporaryDir config;
    QTemporaryDir settings;
    MainWindow window;
    TrayIcon tray;
    // Comes last because members are initialised in order of declaration, and this one uses the
    // window, the tray and both folders. The two scripts are therefore in place before a test body
    // starts.
    HostSystemChannel channel{window, tray,
                              AutostartEntry("/opt/quorlaven host/run", config.path()),
                              LockScreenService(servicePlaces())};

    // The service program beside the runner, the installed one, and stand-ins
    // for systemctl (answering from files the test writes) and pkexec
    // (recording what it was asked to start).
    LockScreenService::Places servicePlaces() {
        // "show" prints the load-state file and "is-active" succeeds when a file named active
        // exists, so a test sets the service's state by writing or removing those two. Without
        // load-state, cat fails and prints nothing on standard output. Each call of
        // servicePlaces() writes both scripts afresh and so undoes a test's own version of them.
        write("systemctl",
              "#!/bin/sh\n"
              "case \"$1\" in\n"
              "  show) cat '" + settings.filePath("load-state").toUtf8() + "' ;;\n"
              "  is-active) [ -e '" + settings.filePath("active").toUtf8() + "' ] ;;\n"
              "esac\n", true);
        // It ends with the code in pkexec.exit, if any (126: the person declined).
        write("pkexec",
              "#!/bin/sh\necho \"$*\" > '" + settings.filePath("pkexec.args").toUtf8() +
                  "'\nexit $(cat '" + settings.filePath("pkexec.exit").toUtf8() +
                  "' 2>/dev/null || echo 0)\n",
              true);
        // Filled by position, so the order must match the fields of Places. The configuration file
        // and the three programs do not exist until a test writes them.
        return {settings.filePath("host-service.conf"),
                settings.filePath("bundled/quorlaven_host_service"),
                settings.filePath("installed/quorlaven_host_service"),
                settings.filePath("systemctl"),
                settings.filePath("pkexec"),
                settings.filePath("packaged/quorlaven_host_service")};
    }
    // Creates missing subfolders, so a name such as "bundled/quorlaven_host_service" works at
    // once, and replaces the old text of an existing file. It returns nothing because ASSERT_TRUE
    // needs a void function; a failed assertion leaves this function but not the calling test.
    void write(const QString& name, const QByteArray& text, bool program = false) {
        QDir(settings.path()).mkpath(QFileInfo(settings.filePath(name)).path());
        QFile file(settings.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Adds the execute bit to the permissions the file already has; without it the scripts
        // could not be started.
        if (program)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    // Entries have the form "method=argument". A call without an argument leaves the right side
    // empty, as in "checkForUpdates=", and a bool reads as "true" or "false".
    void SetUp() override {
        channel.channel().setApplicationHandler([this](const QString& method, const QVariant& arg) {
            received << method + '=' + arg.toString();
            return MethodResult::of();
        });
    }
};

TEST_F(HostSystemChannelTest, LaunchAtLoginIsTheAutostartEntryWithExactlyThisProgram) {
    EXPECT_EQ(call("launchAtLogin").value, false);
    // Not the installed program: not switched on by default.
    EXPECT_EQ(call("launchAtLoginByDefault").value, false);
    // The answer is the state after the change, not whether the call succeeded: switching off
    // answers false further down, too.
    EXPECT_EQ(call("setLaunchAtLogin", true).value, true);
    EXPECT_EQ(call("launchAtLogin").value, true);

    QFile entry(config.filePath("autostart/quorlaven-host.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The program's path has a space in it, so it must stand in quotes in the Exec line; unquoted,
    // "/opt/quorlaven" would be taken as the program and "host/run" as its first argument.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/quorlaven host/run\" --background\n"))
        << text.toStdString();
    entry.close();
    // What the desktop's own validator says of it.
    QProcess validate;
    validate.start("desktop-file-validate", {entry.fileName()});
    // Also false when the validator could not be started, so this test needs desktop-file-validate
    // on the machine.
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();

    // The program moved: the entry no longer starts it.
    EXPECT_FALSE(AutostartEntry("/usr/bin/quorlaven_host", config.path()).isOn());
    // Anything but true switches it off.
    EXPECT_EQ(call("setLaunchAtLogin", "yes").value, false);
    // Off means that the file is gone, not that it is marked as off. Switching off once more, with
    // no file left, still answers false.
    EXPECT_FALSE(entry.exists());
    EXPECT_EQ(call("setLaunchAtLogin", false).value, false);
}

TEST_F(HostSystemChannelTest, AnEntrySwitchedOffByTheDesktopReadsAsOff) {
    ASSERT_EQ(call("setLaunchAtLogin", true).value, true);
    QFile entry(config.filePath("autostart/quorlaven-host.desktop"));
    // Appending keeps the entry complete with its Exec line, so the file's existence and its
    // command both still say "on" and just the Hidden key can turn the answer to off.
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    EXPECT_EQ(call("launchAtLogin").value, false);
}

TEST_F(HostSystemChannelTest, AnswersWhatThisMachineHas) {
    // What follows the plus sign is the build number and moves into brackets; a version without
    // one stays as it is.
    EXPECT_EQ(HostSystemChannel::displayVersion("1.0.42+43"), "1.0.42 (43)");
    EXPECT_EQ(HostSystemChannel::displayVersion("1.0.42"), "1.0.42");
    // The build's own version carries its build number where the updater looks for it.
    EXPECT_TRUE(call("version").value.toString().contains(
        QRegularExpression("^\\d+\\.\\d+\\.\\d+ \\(\\d+\\)$")))
        << call("version").value.toString().toStdString();

    // The channel answers from a check that runs in the background, so the first answers may hold
    // no value yet. With no service program written, the state settles at "unavailable".
    EXPECT_TRUE(test::runUntil([&] { return call("lockScreenService").value == "unavailable"; }));
    EXPECT_EQ(call("installLockScreenService").value, false);
    EXPECT_EQ(call("setAdminControl", true).value, false);
    // The pkexec script writes this file when it runs, so its absence goes with the two refusals
    // above: nothing was started.
    EXPECT_FALSE(QFile::exists(settings.filePath("pkexec.args")));
    // No configuration file exists yet, which reads as off. Once it holds AdminControl=1, the same
    // call answers true, even with another key on the line before.
    EXPECT_EQ(call("adminControl").value, false);
    QFile conf(settings.filePath("host-service.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("Pipe=abc\nAdminControl=1\n");
    conf.close();
    EXPECT_EQ(call("adminControl").value, true);

    // Answered just like a method name the channel has never heard of, so the application can tell
    // "not offered here" from a false.
    EXPECT_EQ(call("openLocalNetworkSettings").kind, MethodResult::Kind::NotImplemented);
    EXPECT_EQ(call("noSuchMethod").kind, MethodResult::Kind::NotImplemented);
}

TEST_F(HostSystemChannelTest, TheLockScreenServiceStateFollowsSystemdAndTheInstalledProgram) {
    const struct {
        const char* bundled;    // null: no program beside the runner
        const char* installed;  // null: none installed
        const char* loadState;  // null: systemctl cannot run
        bool active;
        const char* state;
    } cases[] = {
        {nullptr, nullptr, "loaded", true, "unavailable"},
        {"v2", nullptr, nullptr, false, "stopped"},
        {"v2", nullptr, "not-found", false, "missing"},
        {"v2", "v2", "loaded", false, "stopped"},
        {"v2", "v2", "loaded", true, "ready"},
        {"v2", "v1", "loaded", true, "outdated"},
        {"v2", nullptr, "loaded", true, "outdated"},
    };
    // The package's program, which the window asks to fix what it can.
    write("packaged/quorlaven_host_service", "v2");
    // The files of the previous case go first, since a leftover "active" or installed program
    // would decide the next one. "v2" and "v1" stand for program contents: equal bundled and
    // installed files with an active service give "ready", while "v2" against "v1", or against no
    // installed file, gives "outdated".
    for (const auto& c : cases) {
        QFile::remove(settings.filePath("bundled/quorlaven_host_service"));
        QFile::remove(settings.filePath("installed/quorlaven_host_service"));
        QFile::remove(settings.filePath("load-state"));
        QFile::remove(settings.filePath("active"));
        if (c.bundled)
            write("bundled/quorlaven_host_service", c.bundled);
        if (c.installed)
            write("installed/quorlaven_host_service", c.installed);
        if (c.loadState)
            write("load-state", QByteArray(c.loadState) + "\n");
        else
            QFile::remove(settings.filePath("systemctl"));
        // The script tests just for existence, so an empty file is enough.
        if (c.active)
            write("active", "");
        // A new service object for each case, asked directly and not through the channel, so no
        // remembered answer of an earlier case can show up here.
        EXPECT_EQ(LockScreenService(servicePlaces()).state(), c.state)
            << (c.bundled ? c.bundled : "-") << " " << (c.installed ? c.installed : "-") << " "
            << (c.loadState ? c.loadState : "no systemctl") << " " << c.active;
    }
    // Without the package's program there is nothing the window could fix.
    QFile::remove(settings.filePath("packaged/quorlaven_host_service"));
    write("bundled/quorlaven_host_service", "v2");
    write("installed/quorlaven_host_service", "v2");
    write("active", "");
    // "not-found" was "missing" while the packaged program existed and is "unavailable" now,
    // because installing is no longer possible. A service that is loaded, active and up to date
    // needs no fixing and stays "ready".
    for (const char* loadState : {"not-found", "loaded"}) {
        write("load-state", QByteArray(loadState) + "\n");
        EXPECT_EQ(LockScreenService(servicePlaces()).state(),
                  QString::fromLatin1(loadState) == "loaded" ? "ready" : "unavailable")
            << loadState;
    }
}

// A service manager that takes its time: the window's question is answered
// at once from the last check (nothing before the first), the check runs
// elsewhere, and the window hears when its answer changed.
TEST_F(HostSystemChannelTest, TheServiceStateIsCheckedOffTheEventLoop) {
    write("bundled/quorlaven_host_service", "v2");
    write("packaged/quorlaven_host_service", "v2");
    write("load-state", "not-found\n");
    // Replaces the quick script after the channel was built; calling servicePlaces() again in this
    // test would put the quick one back. The sleep comes before any answer, so a call that waited
    // for systemctl would take at least a second and miss the 500 ms limit below.
    write("systemctl",
          "#!/bin/sh\nsleep 1\ncat '" + settings.filePath("load-state").toUtf8() + "'\n", true);
    QElapsedTimer asked;
    asked.start();
    const MethodResult first = call("lockScreenService");
    EXPECT_LT(asked.elapsed(), 500);
    // An invalid value means "not known yet", which the application can tell apart from the named
    // states.
    EXPECT_FALSE(first.value.isValid());
    // The message carries no state itself; the application has to ask again, as the next line
    // does.
    EXPECT_TRUE(test::runUntil([&] { return received.contains("lockScreenServiceChanged="); }));
    EXPECT_EQ(call("lockScreenService").value, "missing");
}

// Only the package's program is started through pkexec, and only while
// root alone can change it; the program beside a runner outside the package
// never is.
TEST_F(HostSystemChannelTest, OnlyThePackagesServiceProgramIsStartedThroughPkexec) {
    write("bundled/quorlaven_host_service", "program");
    write("packaged/quorlaven_host_service", "program");
    LockScreenService::Places places = servicePlaces();
    places.packagedProgram = settings.filePath("packaged/quorlaven_host_service");
    const LockScreenService service(places);
    const QString args = settings.filePath("pkexec.args");
    // Empty while the file is missing and also in the moment after the shell has created it but
    // not yet written to it, so waiting for a non-empty text does not catch a half-finished run.
    auto asked = [&] {
        QFile file(args);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    };
    // True says that pkexec was started; the script records its arguments a little later, hence
    // the wait.
    EXPECT_TRUE(service.install());
    EXPECT_TRUE(test::runUntil([&] { return !asked().isEmpty(); }));
    EXPECT_EQ(asked(), places.packagedProgram + " --install");
    // Removed after each run, or the next wait would end at once on the arguments of the previous
    // one.
    QFile::remove(args);
    EXPECT_TRUE(service.setAdminControl(true));
    EXPECT_TRUE(test::runUntil([&] { return !asked().isEmpty(); }));
    EXPECT_EQ(asked(), places.packagedProgram + " --admin-control on");
    QFile::remove(args);
    EXPECT_TRUE(service.setAdminControl(false));
    EXPECT_TRUE(test::runUntil([&] { return !asked().isEmpty(); }));
    EXPECT_EQ(asked(), places.packagedProgram + " --admin-control off");
    QFile::remove(args);

    // A program someone else could replace is not elevated.
    const QByteArray program = QFile::encodeName(places.packagedProgram);
    const QByteArray folder = QFile::encodeName(settings.filePath("packaged"));
    // Each change breaks one condition on an otherwise acceptable program, so a refusal points to
    // that condition. The lambdas return void because they use ASSERT macros, and they refer to
    // locals of this test, which outlive the loop.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"owned by a user", [&] { ASSERT_EQ(chown(program, 65534, 65534), 0); }},
        {"writable by its group", [&] { ASSERT_EQ(chmod(program, 0775), 0); }},
        {"in a folder others may write to", [&] { ASSERT_EQ(chmod(folder, 0777), 0); }},
        {"in a folder a user owns", [&] { ASSERT_EQ(chown(folder, 65534, 65534), 0); }},
        {"a link to a root program",
         [&] {
             // The old file has to go first because QFile::link() does not overwrite. The target
             // is a file this test wrote as root, so the link itself is what gets refused, not the
             // owner of the program behind it.
             QFile::remove(places.packagedProgram);
             ASSERT_TRUE(QFile::link(settings.filePath("bundled/quorlaven_host_service"),
                                     places.packagedProgram));
         }},
        {"missing", [&] { QFile::remove(places.packagedProgram); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        // Writing over the old file would keep its foreign owner or wide mode, or write through
        // the link to the bundled program. Removing it first gives a fresh file, so that no case
        // inherits the damage of the one before.
        QFile::remove(places.packagedProgram);
        write("packaged/quorlaven_host_service", "program");
        ASSERT_EQ(chmod(folder, 0755), 0);
        ASSERT_EQ(chown(folder, 0, 0), 0);
        change();
        EXPECT_FALSE(service.install());
        EXPECT_FALSE(service.setAdminControl(true));
    }
    // The last accepted run's record was removed before the loop, so a file here would mean that
    // one of the refused calls had started pkexec after all.
    EXPECT_FALSE(QFile::exists(args));
}

// The window hears how the elevated run ended when pkexec ends: declined
// (pkexec's 126) or failed is false, done is true.
TEST_F(HostSystemChannelTest, TheApplicationHearsHowTheElevatedRunEnded) {
    write("bundled/quorlaven_host_service", "program");
    write("packaged/quorlaven_host_service", "program");
    LockScreenService::Places places = servicePlaces();
    places.packagedProgram = settings.filePath("packaged/quorlaven_host_service");
    // A second channel on the same window and tray, with a handler of its own, so the answers of
    // its runs can be looked at without the state messages.
    HostSystemChannel elevating{window, tray,
                                AutostartEntry("/opt/quorlaven host/run", config.path()),
                                LockScreenService(places)};
    // How the runs ended; the state checks they start are told apart.
    elevating.channel().setApplicationHandler([this](const QString& method, const QVariant& arg) {
        if (method != QLatin1String("lockScreenServiceChanged"))
            received << method + '=' + arg.toString();
        return MethodResult::of();
    });
    const struct {
        const char* exit;
        const char* method;
        const char* argument;
        const char* heard;
    } cases[] = {
        {"126", "setAdminControl", "on", "adminControlSet=false"},
        {"1", "installLockScreenService", "", "lockScreenServiceInstalled=false"},
        {"0", "setAdminControl", "on", "adminControlSet=true"},
        {"0", "installLockScreenService", "", "lockScreenServiceInstalled=true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " ending " + c.exit);
        // Written before the call because the script reads its exit code from this file while it
        // runs.
        write("pkexec.exit", c.exit);
        received.clear();
        // The text in the table is just a marker: "on" becomes the bool true, and an empty text
        // becomes a call without an argument.
        const QVariant argument = *c.argument ? QVariant(true) : QVariant();
        // True even for the run that will end with 126: the direct answer covers the start, and
        // the outcome comes later as a message of its own.
        EXPECT_EQ(elevating.channel().callRunner(c.method, argument).value, true) << "started";
        ASSERT_TRUE(test::runUntil([&] { return !received.isEmpty(); }));
        // Compares the whole list, so a second report of the same run would fail as well.
        EXPECT_EQ(received, QStringList{c.heard});
    }
}

TEST_F(HostSystemChannelTest, FitContentStopsAtTheWorkArea) {
    window.showForward();
    ASSERT_TRUE(test::runUntil([&] { return window.isExposed(); }));
    // The height comes from the application's content, while the width stays the fixed one of the
    // window.
    call("fitContent", 300.0);
    EXPECT_EQ(window.height(), 300);
    EXPECT_EQ(window.width(), MainWindow::kSize.width());
    call("fitContent", 300);  // not a double: nothing happens
    call("fitContent", 123.4);
    EXPECT_EQ(window.height(), 123);

    // The limit counts the window's frame: with a work area 1040 high and a frame of 30 in total,
    // the content would get 1010. Without taking off the frame, the title bar or the lower edge
    // would lie outside the work area.
    call("fitContent", 5000.0);
    const int frame = window.frameMargins().top() + window.frameMargins().bottom();
    EXPECT_EQ(window.height(), window.screen()->availableGeometry().height() - frame);
    // The person cannot resize it.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

TEST_F(HostSystemChannelTest, TheTrayMenuUsesTheLabelsAndItsDefaults) {
    EXPECT_FALSE(tray.isShown());  // only after the first labels
    call("setMenu", QVariantMap{{"labels", QVariantMap{{"status", "Ready"},
                                                       {"quit", "Quit Quorlaven Host"},
                                                       {"updates", ""},
                                                       {"bad", 7}}},
                                {"hosting", true}});
    EXPECT_TRUE(tray.isShown());
    QStringList texts;
    for (QAction* action : tray.menu().actions())
        texts << (action->isSeparator() ? "-" : action->text());
    // "open" was not given and falls back to its default, "updates" was given as an empty text and
    // is kept as that, and "bad" with its number adds no entry. The first line shows the status
    // and cannot be chosen.
    EXPECT_EQ(texts, (QStringList{"Ready", "-", "Open", "", "-", "Quit Quorlaven Host"}));
    EXPECT_FALSE(tray.menu().actions()[0]->isEnabled());
    EXPECT_EQ(tray.toolTip(), "Quorlaven Host \u2014 Ready");

    call("setMenu", QVariantMap{{"labels", QVariantMap{{"status", QString(200, 'x')}}}});
    // The limit cuts just the tooltip; the label itself keeps its 200 characters, as the last
    // check shows.
    EXPECT_EQ(tray.toolTip().size(), TrayIcon::kToolTipLimit);
    // A wrong argument keeps the labels.
    call("setMenu", "nonsense");
    EXPECT_EQ(tray.labels().value("status"), QString(200, 'x'));
}

TEST_F(HostSystemChannelTest, TellsTheApplicationAboutTheWindowAndUpdateRequests) {
    window.showForward();
    ASSERT_TRUE(test::runUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(call("windowVisible").value, true);
    window.close();  // the close button only hides it
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(call("windowVisible").value, false);

    emit tray.updatesRequested();
    EXPECT_TRUE(window.isVisible());
    // The order matters: a request from the tray first brings the hidden window back and then asks
    // for the check, so its result has a window to appear in. The calls to windowVisible add
    // nothing here, as they go the other way.
    EXPECT_EQ(received, (QStringList{"windowVisible=true", "windowVisible=false",
                                     "windowVisible=true", "checkForUpdates="}));
}

}  // namespace
}  // namespace qv
