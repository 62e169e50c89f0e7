// A device lists the PC's apps and starts one: the real host reads a fixture
// set of desktop entries, the device command line lists them and asks for a
// launch, and the started program leaves its mark in the file system.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/event_loop.h"
#include "support/headless_host.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::HeadlessHost;
using test::kDevice;
using test::UserFolders;

// Has to return void, because ASSERT_TRUE leaves the function with a plain return; a failure here
// does not end the calling test by itself.
void writeEntry(const QString& folder, const QString& name, const QString& body) {
    QDir().mkpath(folder);
    QFile file(folder + '/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("[Desktop Entry]\nType=Application\n" + body).toUtf8());
}

// The three device runs build on each other: the list shows the app with its program path, a bare
// program name is refused, and the listed path launches it.
TEST(AppsEndToEnd, ADeviceListsTheAppsAndStartsOne) {
    const quint16 port = test::freePort();
    UserFolders folders;
    const QString share = folders.dir.filePath("share");
    // Double quotes in the Exec line would keep the space and semicolon together, but a shell
    // would still expand $(touch oops) and create a file named oops.
    const QString mark = folders.dir.filePath("started; $(touch oops)");
    writeEntry(share + "/applications", "notes.desktop",
               "Name=Notes\nExec=/usr/bin/touch \"" + mark + "\"\nIcon=notes\n");
    // Expected to be left out of the list, which is why the count below is one app and not two.
    writeEntry(share + "/applications", "uninstall-notes.desktop",
               "Name=Uninstall Notes\nExec=/bin/true\n");
    QProcessEnvironment env = folders.environment(port);
    env.insert("QVHC_CAPTURE", "synthetic");
    // Replaces the system's data folders, so that applications installed there do not change the
    // count.
    env.insert("XDG_DATA_DIRS", share);
    HeadlessHost host(env);
    ASSERT_TRUE(host.waitForOutput("on TCP port")) << host.output.toStdString();
    test::pairDevice(host, port, folders.dir.filePath("device"));

    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    QProcessEnvironment deviceEnv = host.environment();
    // The same folder that pairDevice was given, so these runs act as the paired device.
    deviceEnv.insert("QUORLAVEN_DEVICE_HOME", folders.dir.filePath("device"));
    // Returns the exit code with stdout and stderr merged, so that a failed expectation can print
    // the error text too.
    auto device = [&](const QStringList& arguments) {
        QProcess run;
        run.setProcessEnvironment(deviceEnv);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(kDevice, arguments);
        test::runUntil([&] { return run.state() == QProcess::NotRunning; }, 20s);
        return std::pair(run.exitCode(), QString::fromUtf8(run.readAll()));
    };

    const auto [listed, list] = device({"apps", address});
    ASSERT_EQ(listed, 0) << list.toStdString();
    EXPECT_TRUE(list.contains("Notes  (/usr/bin/touch)")) << list.toStdString();
    EXPECT_FALSE(list.contains("Uninstall")) << list.toStdString();
    EXPECT_TRUE(list.contains("1 app(s).")) << list.toStdString();

    const auto [refused, why] = device({"apps", address, "--launch", "touch"});
    EXPECT_NE(refused, 0);
    EXPECT_TRUE(why.contains("touch is not one of the host's apps")) << why.toStdString();

    const auto [launched, said] = device({"apps", address, "--launch", "/usr/bin/touch"});
    ASSERT_EQ(launched, 0) << said.toStdString();
    // Polled, because the started program runs on its own and may create the file after the device
    // has exited.
    EXPECT_TRUE(test::runUntil([&] { return QFile::exists(mark); }, 5s));
    // The text was an argument, never a shell's command line.
    EXPECT_FALSE(QFile::exists(folders.dir.filePath("oops")));
    // oops is a relative name that would land in the shell's working directory, so the home folder
    // is checked as well.
    EXPECT_FALSE(QFile::exists(QDir::home().filePath("oops")));
}

}  // namespace
}  // namespace qv
