// GLib's headers use the word "signals", which Qt defines as a macro: they go first.
#include <gio/gio.h>

#include "app/trust/secret_store.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>

#include "app/settings/preference_keys.h"
#include "app/settings/preferences.h"
#include "app/trust/device_store.h"
#include "app/trust/file_secret_store.h"
#include "app/trust/libsecret/secret_service_store.h"
#include "support/await_task.h"
#include "support/private_keyring.h"
#include "support/private_xvfb.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::PrivateKeyring;

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    void remember(const char* name) {
        for (const auto& entry : saved_)
            if (entry.first == name)
                return;
        saved_.emplace_back(
            name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// A listening Unix socket at `path`, as a session bus's socket looks.
int listeningSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), name.size());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(fd, 1);
    return fd;
}

TEST(SessionBus, OnlyABusThatIsReallyThereIsUsed) {
    QTemporaryDir runtime;
    ScopedEnvironment env;
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/somewhere/bus");
    EXPECT_EQ(SecretServiceStore::sessionBusAddress(), QString("unix:path=/somewhere/bus"));

    // No address and no socket: nothing, so nobody starts a bus for us.
    env.unset("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(SecretServiceStore::sessionBusAddress(), std::nullopt);
    QFile plain(runtime.filePath("bus"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(SecretServiceStore::sessionBusAddress(), std::nullopt);
    plain.remove();

    const int fd = listeningSocket(runtime.filePath("bus"));
    EXPECT_EQ(SecretServiceStore::sessionBusAddress(), "unix:path=" + runtime.filePath("bus"));
    ::close(fd);
}

// The real Secret Service: a private session bus with an unlocked GNOME Keyring.
TEST(SecretServiceStore, StoresReadsAndRemovesThroughTheKeyring) {
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.ok()) << keyring.error.toStdString();
    ScopedEnvironment env;
    env.set("DBUS_SESSION_BUS_ADDRESS", keyring.address.toUtf8());
    QTemporaryDir dir;
    auto preferences = Preferences::openFile(dir.filePath("settings.ini"));

    ASSERT_TRUE(SecretServiceStore::available());
    auto store = SecretStore::openDefault(dir.filePath("unused"), *preferences);
    EXPECT_TRUE(store->description().startsWith(SecretServiceStore().description()));
    EXPECT_EQ(preferences->text(prefkeys::kSecretStore), QString("secret-service"));

    await(store->write("host.v2.device.x", R"({"s":"a","k":"b"})"));
    EXPECT_EQ(await(store->read("host.v2.device.x")), QString(R"({"s":"a","k":"b"})"));
    await(store->remove("host.v2.device.x"));
    EXPECT_FALSE(await(store->read("host.v2.device.x")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("unused/secrets.json")));
}

// A locked keyring asks for its password on the display; nobody answers.
// The store gives up within its limit, dismisses the prompt, says why, and
// the device is not listed.
TEST(SecretServiceStore, LockedKeyringFailsWithinTheLimitAndNothingIsListed) {
    test::PrivateXvfb xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error.toStdString();
    PrivateKeyring keyring(PrivateKeyring::State::Locked);
    ASSERT_TRUE(keyring.ok()) << keyring.error.toStdString();
    ScopedEnvironment env;
    env.set("DBUS_SESSION_BUS_ADDRESS", keyring.address.toUtf8());
    env.set("DISPLAY", xvfb.display.toUtf8());

    QTemporaryDir dir;
    auto preferences = Preferences::openFile(dir.filePath("settings.ini"));
    SecretServiceStore secrets(1s);
    DeviceStore devices(*preferences, secrets);
    const auto began = std::chrono::steady_clock::now();
    try {
        test::await(devices.add("phone", "Phone", "", Bytes(65, 4), Bytes(32, 1)), 10s);
        ADD_FAILURE() << "a locked keyring stored the secret";
    } catch (const std::runtime_error& e) {
        const std::string why = e.what();
        EXPECT_TRUE(why.find("locked") != std::string::npos) << why;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, 6s);
    EXPECT_TRUE(devices.devices().empty());
}

// When the program ends it waits for its pooled threads; a keyring call that
// an unanswered prompt holds must not be among them, or the user's Quit would
// wait for someone to answer the prompt.
TEST(SecretServiceStore, ACallThatAPromptHoldsDoesNotHoldTheProgramsEnd) {
    test::PrivateXvfb xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error.toStdString();
    ScopedEnvironment env;
    // Started with the display, the keyring shows its unlock prompt there.
    env.set("DISPLAY", xvfb.display.toUtf8());
    PrivateKeyring keyring(PrivateKeyring::State::Locked);
    ASSERT_TRUE(keyring.ok()) << keyring.error.toStdString();
    env.set("DBUS_SESSION_BUS_ADDRESS", keyring.address.toUtf8());

    auto secrets = std::make_unique<SecretServiceStore>(20s);
    QCoro::Task<> writing = secrets->write("host.v2.device.x", R"({"s":"a","k":"b"})");
    (void)test::runUntil([] { return false; }, 1s);
    EXPECT_FALSE(writing.isReady()) << "the keyring did not wait for its prompt";
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(0));
    secrets.reset();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(0));
    // Going, the store cancelled the call, which ends once the keyring takes
    // the prompt down. A keyring slow to do so must not end this process
    // when it goes: GLib raises SIGTERM when the session bus closes under a
    // call.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    (void)test::runUntil([&] { return writing.isReady(); }, 5s);
}

TEST(SecretStoreChoice, FallsBackToTheFileWithoutASecretService) {
    ScopedEnvironment env;
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QTemporaryDir dir;
    auto preferences = Preferences::openFile(dir.filePath("settings.ini"));
    auto store = SecretStore::openDefault(dir.path(), *preferences);
    EXPECT_TRUE(store->description().startsWith("user-only file"));
    EXPECT_EQ(preferences->text(prefkeys::kSecretStore), QString("file"));
}

// Devices paired into one store keep being looked up there: no silent switch.
TEST(SecretStoreChoice, PairedDevicesKeepTheirStore) {
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.ok()) << keyring.error.toStdString();
    QTemporaryDir dir;
    auto preferences = Preferences::openFile(dir.filePath("settings.ini"));
    preferences->setText(prefkeys::kDevices, R"([{"id":"a","name":"A","os":"","at":1}])");
    ScopedEnvironment env;

    // Paired into the file while there was no bus; a keyring appears later.
    preferences->setText(prefkeys::kSecretStore, "file");
    env.set("DBUS_SESSION_BUS_ADDRESS", keyring.address.toUtf8());
    EXPECT_EQ(SecretStore::openDefault(dir.path(), *preferences)->kind(), "file");

    // Paired into the keyring; now there is no bus: reads fail with a reason
    // instead of finding nothing in a file nobody wrote.
    preferences->setText(prefkeys::kSecretStore, "secret-service");
    env.unset("DBUS_SESSION_BUS_ADDRESS");
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    auto store = SecretStore::openDefault(dir.path(), *preferences);
    EXPECT_EQ(store->kind(), "secret-service");
    EXPECT_THROW(await(store->read("host.v2.device.a")), std::runtime_error);

    // With nobody paired, the choice is made afresh.
    preferences->setText(prefkeys::kDevices, "[]");
    EXPECT_EQ(SecretStore::openDefault(dir.path(), *preferences)->kind(), "file");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The store keeps the parsed file between reads; whatever changes the file
// (another process of the same user, a restore) is seen at the next read.
TEST(FileSecretStore, ReadsFollowChangesMadeByAnotherWriter) {
    QTemporaryDir dir;
    FileSecretStore mine{dir.path()};
    FileSecretStore other{dir.path()};
    // A file last written a while ago, as it is between pairings.
    auto age = [&] {
        const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(mine.filePath()).constData(), times, 0),
                  0);
    };
    await(mine.write("k", "1"));
    age();
    EXPECT_EQ(await(mine.read("k")), "1");
    await(other.write("k", "2"));  // replaced, with a file of the same size
    EXPECT_EQ(await(mine.read("k")), "2");
    age();
    EXPECT_EQ(await(mine.read("k")), "2");
    {
        // Rewritten in place: same size, same inode.
        QFile file(mine.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray text = file.readAll().replace("\"2\"", "\"3\"");
        file.seek(0);
        file.write(text);
    }
    EXPECT_EQ(await(mine.read("k")), "3");
    QFile::remove(mine.filePath());
    EXPECT_EQ(await(mine.read("k")), std::nullopt);
}

}  // namespace
}  // namespace qv
