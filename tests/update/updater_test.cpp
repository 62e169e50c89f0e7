#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/settings/preference_keys.h"
#include "app/settings/preferences.h"
#include "app/update/update_download.h"
#include "app/update/update_front.h"
#include "app/update/updater.h"
#include "protocol/base64.h"
#include "protocol/p256.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "update_server.h"

namespace qv {
namespace {

using Notice = UpdateFront::Notice;
using test::UpdateServer;

const QByteArray kPackage("the new build's package");

// The window as the updater sees it: answers the question as told and
// remembers what it was asked and shown.
class RecordingFront : public UpdateFront {
public:
    QString versionText() override { return QStringLiteral("0.1.0 (52)"); }
    bool available() const override { return true; }
    void showWindow() override { ++shown; }
    QCoro::Task<bool> askToInstall(const UpdateOffer& offer) override {
        asked.push_back(offer.build);
        co_return install;
    }
    void notify(Notice notice) override { notices.push_back(notice); }
    void notifyCheckFailed(const QString& reason) override { failures.push_back(reason); }

    bool install = false;
    int shown = 0;
    std::vector<qint64> asked;
    std::vector<Notice> notices;
    std::vector<QString> failures;
};

class UpdaterFlow : public testing::Test {
protected:
    UpdaterFlow() {
        preferences = Preferences::openFile(work.filePath(QStringLiteral("prefs.ini")));
        QDir(work.path()).mkdir(QStringLiteral("tmp"));
        // The installer stands in for pkexec and the service's install role:
        // it records its arguments and a copy of the package it was given
        // (the first after the role), and exits with the code asked for.
        writeScript(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/args'\n"
                                   "cp \"$2\" '%1/installed.deb'\n"
                                   "exit $(cat '%1/exit' 2>/dev/null || echo 0)\n")
                        .arg(work.path()));
    }

    std::unique_ptr<Updater> makeUpdater(UpdateSchedule schedule = {}) {
        const QString installer = work.filePath(QStringLiteral("installer"));
        auto updater = std::make_unique<Updater>(
            server.source(), *preferences, front,
            QStringList{installer, QStringLiteral("--install-update")}, schedule);
        updater->setTempRoot(tempRoot());
        return updater;
    }

    QString tempRoot() const { return work.filePath(QStringLiteral("tmp")); }
    QStringList updateFolders() const {
        return QDir(tempRoot())
            .entryList({QString::fromLatin1(kUpdateFolderPrefix) + '*'},
                       QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QByteArray read(const char* name) const {
        QFile file(work.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeScript(const QString& text) {
        QFile file(work.filePath(QStringLiteral("installer")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void runCheck(Updater& updater, bool manual = true) {
        QSignalSpy done(&updater, &Updater::checkDone);
        if (manual)
            updater.checkNow();
        ASSERT_TRUE(test::runUntil([&] { return !done.isEmpty(); }, std::chrono::seconds(15)));
    }

    QTemporaryDir work;
    UpdateServer server;
    std::unique_ptr<Preferences> preferences;
    RecordingFront front;
};

TEST_F(UpdaterFlow, AnAutomaticCheckOffersEachBuildOnceAndAManualCheckAgain) {
    const UpdateSchedule fast{std::chrono::milliseconds(1), std::chrono::milliseconds(20)};
    // Automatic checks until `count` have ended.
    auto runAutomatic = [&](int count) {
        auto updater = makeUpdater(fast);
        QSignalSpy done(updater.get(), &Updater::checkDone);
        updater->start();
        ASSERT_TRUE(test::runUntil([&] { return done.size() >= count; }, std::chrono::seconds(20)));
    };

    server.serveManifest(server.publish(kPackage, 53));
    // The first check and two daily ones: only the first asks.
    runAutomatic(3);
    EXPECT_EQ(front.asked, std::vector<qint64>{53});
    EXPECT_EQ(front.shown, 1);
    EXPECT_EQ(preferences->integer(prefkeys::kUpdateOffered), 53);
    EXPECT_TRUE(front.notices.empty());
    // Declined, and still not offered again after a restart of the program.
    runAutomatic(1);
    EXPECT_EQ(front.asked, std::vector<qint64>{53});

    runCheck(*makeUpdater());
    EXPECT_EQ(front.asked, (std::vector<qint64>{53, 53}));

    // A newer build is offered automatically again.
    server.serveManifest(server.publish(kPackage, 54));
    runAutomatic(2);
    EXPECT_EQ(front.asked, (std::vector<qint64>{53, 53, 54}));
    EXPECT_TRUE(read("args").isEmpty());
}

TEST_F(UpdaterFlow, AManualCheckWithoutAnOfferSaysUpToDate) {
    server.serveManifest(server.publish(kPackage, 52));
    auto updater = makeUpdater();
    runCheck(*updater);
    EXPECT_TRUE(front.asked.empty());
    EXPECT_EQ(front.notices, std::vector<Notice>{Notice::UpToDate});
}

// "Up to date" only when the check worked: a build without a server, and a
// server that cannot be reached, say so instead.
TEST_F(UpdaterFlow, AManualCheckThatCannotTellSaysWhy) {
    Updater unconfigured(UpdateSource{}, *preferences, front, {});
    runCheck(unconfigured);
    EXPECT_EQ(front.notices, std::vector<Notice>{Notice::NoServer});

    front.notices.clear();
    server.removeManifest();
    auto updater = makeUpdater();
    runCheck(*updater);
    EXPECT_TRUE(front.notices.empty());
    ASSERT_EQ(front.failures.size(), 1u);
    EXPECT_TRUE(front.failures[0].contains("HTTP 404")) << front.failures[0].toStdString();
}

TEST_F(UpdaterFlow, AVerifiedPackageGoesToTheInstallerAndTheHostRestartsAfter) {
    server.serveManifest(server.publish(kPackage));
    front.install = true;
    auto updater = makeUpdater();
    QSignalSpy installed(updater.get(), &Updater::installed);
    runCheck(*updater);
    ASSERT_TRUE(test::runUntil([&] { return !installed.isEmpty(); }, std::chrono::seconds(10)));

    // The role, the package, and what the root program checks the package
    // against again: the build, the digest and the publisher's signature.
    const test::Manifest published = server.publish(kPackage);
    const QList<QByteArray> args = read("args").split('\n');
    ASSERT_EQ(args.size(), 6);  // five arguments and the last line feed
    EXPECT_EQ(args[0], "--install-update");
    EXPECT_TRUE(args[1].startsWith(tempRoot().toUtf8() + "/quorlaven-update-")) << args[1].data();
    EXPECT_TRUE(args[1].endsWith("/quorlaven-host-update-53.deb")) << args[1].data();
    EXPECT_EQ(args[2], "53");
    EXPECT_EQ(args[3].toStdString(), published.sha256);
    const std::optional<Bytes> signature = base64Decode(args[4].toStdString());
    ASSERT_TRUE(signature);
    EXPECT_TRUE(ecdsaP256Verify(server.source().verificationKey,
                                asBytes("quorlaven-host-updates\n53\n" + published.sha256),
                                *signature));
    EXPECT_EQ(read("installed.deb"), kPackage);
    EXPECT_EQ(front.notices, std::vector<Notice>{Notice::Downloading});
    // Installed: the folder has served its purpose.
    EXPECT_TRUE(updateFolders().isEmpty());
}

TEST_F(UpdaterFlow, AFailedDownloadOrInstallLeavesNoFolderAndSaysSo) {
    front.install = true;
    auto updater = makeUpdater();
    QSignalSpy installed(updater.get(), &Updater::installed);

    // The package on the server is not the one that was signed.
    test::Manifest tampered = server.publish(kPackage);
    server.publish("another package");
    server.serveManifest(tampered);
    runCheck(*updater);
    EXPECT_EQ(front.notices, (std::vector<Notice>{Notice::Downloading, Notice::NotVerified}));
    EXPECT_TRUE(read("args").isEmpty());
    EXPECT_TRUE(updateFolders().isEmpty());

    // The package is gone from the server.
    test::Manifest missing = server.publish(kPackage);
    missing.url += ".missing";
    missing.signature = UpdateServer::base64(server.sign(missing.build, missing.sha256));
    server.serveManifest(missing);
    front.notices.clear();
    runCheck(*updater);
    EXPECT_EQ(front.notices, (std::vector<Notice>{Notice::Downloading, Notice::NotVerified}));
    EXPECT_TRUE(updateFolders().isEmpty());

    // The installer fails.
    server.serveManifest(server.publish(kPackage));
    QFile exitCode(work.filePath(QStringLiteral("exit")));
    ASSERT_TRUE(exitCode.open(QIODevice::WriteOnly));
    exitCode.write("100\n");
    exitCode.close();
    front.notices.clear();
    runCheck(*updater);
    ASSERT_TRUE(test::runUntil([&] { return front.notices.size() == 2; }));
    EXPECT_EQ(front.notices, (std::vector<Notice>{Notice::Downloading, Notice::NotVerified}));
    EXPECT_FALSE(read("args").isEmpty());
    ASSERT_TRUE(test::runUntil([&] { return updateFolders().isEmpty(); }));
    EXPECT_TRUE(installed.isEmpty());
}

// A body larger than the cap is refused as it arrives: nothing is offered
// to the installer and no folder stays behind.
TEST_F(UpdaterFlow, ADownloadPastTheSizeCapIsRefused) {
    const QByteArray package(4 * 64 * 1024, 'p');
    const test::Manifest m = server.publish(package);
    const std::optional<UpdateOffer> offer =
        readManifest(QByteArray::fromStdString(m.json()), server.source().manifestUrl);
    ASSERT_TRUE(offer);
    const auto download = [&](qint64 cap) {
        return test::await(downloadUpdate(server.source(), *offer, tempRoot(), cap),
                           std::chrono::seconds(15));
    };
    EXPECT_FALSE(download(package.size() - 1));
    EXPECT_TRUE(updateFolders().isEmpty());
    const std::optional<QString> whole = download(package.size());
    ASSERT_TRUE(whole);
    QDir(QFileInfo(*whole).absolutePath()).removeRecursively();
}

}  // namespace
}  // namespace qv
