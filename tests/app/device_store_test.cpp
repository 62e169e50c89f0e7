#include "app/trust/device_store.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "app/settings/preferences.h"
#include "app/trust/device_name.h"
#include "app/trust/file_secret_store.h"
#include "protocol/base64.h"
#include "support/await_task.h"
#include "support/event_loop.h"

namespace qv {
namespace {

using test::await;

const Bytes kSecret(32, 0x5C);
const Bytes kKey = [] {
    Bytes k(65, 0x21);
    k[0] = 0x04;
    return k;
}();

class DeviceStoreTest : public testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs = Preferences::openFile(dir.filePath("prefs.ini"));
    FileSecretStore secrets{dir.filePath("secrets")};
    qint64 clock = 1700000000000;
    DeviceStore store{*prefs, secrets, [this] { return clock++; }};
};

TEST(DeviceName, SanitisingRule) {
    const QString seventy(70, QLatin1Char('a'));
    const std::pair<Json, QString> cases[] = {
        {Json(seventy.toStdString()), QString(64, QLatin1Char('a'))},
        {Json("  Pixel\xE2\x80\x8B 8  "), "Pixel 8"},  // zero-width space inside
        {Json("\x01\x02\x1F\x7F"), "Device"},
        {Json("\xE2\x80\xAE"
              "evil"),
         "evil"},  // right-to-left override
        {Json(42), "Device"},
        {Json(), "Device"},
        {Json(std::string(63, 'b') + "\xF0\x9F\x98\x80"
                                     "c"),
         QString(63, QLatin1Char('b')) + QString::fromUtf8("\xF0\x9F\x98\x80")},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(sanitizeDeviceText(input, kDefaultDeviceName), expected) << input.dump();
    }
    EXPECT_EQ(sanitizeDeviceText(Json(), QString()), QString());
}

TEST_F(DeviceStoreTest, AddLookupRenameRemove) {
    EXPECT_TRUE(store.devices().empty());
    EXPECT_FALSE(await(store.lookup("phone")));

    await(store.add("phone", "Pixel", "android", kKey, kSecret));
    await(store.add("tablet", "Tab", "", kKey, Bytes(32, 1)));
    await(store.add("phone", "Pixel 2", "android", kKey, Bytes(32, 2)));  // pairs again

    std::vector<PairedDevice> devices = store.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, "tablet");
    EXPECT_EQ(devices[1], (PairedDevice{"phone", "Pixel 2", "android", 1700000000002}));
    auto keys = await(store.lookup("phone"));
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->secret, Bytes(32, 2));
    EXPECT_EQ(keys->publicKey, kKey);

    store.rename("phone", "Kitchen phone");
    EXPECT_EQ(store.devices()[1].name, "Kitchen phone");
    EXPECT_EQ(store.devices()[1].at, 1700000000002);

    await(store.remove("phone"));
    EXPECT_FALSE(await(store.lookup("phone")));
    EXPECT_EQ(store.devices().size(), 1u);
}

TEST_F(DeviceStoreTest, ListFormatIsOrderedCompactJson) {
    await(store.add("a", "A", "ios", kKey, kSecret));
    EXPECT_EQ(prefs->text(DeviceStore::kListKey),
              QString(R"([{"id":"a","name":"A","os":"ios","at":1700000000000}])"));
}

TEST_F(DeviceStoreTest, MissingOsAndTimeReadAsEmptyAndEpoch) {
    prefs->setText(DeviceStore::kListKey,
                   R"([{"id":"a","name":"A"},{"id":"b","name":"B","os":null,"at":null}])");
    std::vector<PairedDevice> devices = store.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], (PairedDevice{"a", "A", "", 0}));
    EXPECT_EQ(devices[1], (PairedDevice{"b", "B", "", 0}));
}

// Numbers beyond the signed 64-bit range must not wrap into it as a valid time.
TEST(DeviceList, PairingTimesOutsideTheDateRangeAreRefused) {
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"8640000000000000", 8640000000000000},
        {"-8640000000000000", -8640000000000000},
        {"8640000000000001", std::nullopt},
        {"-8640000000000001", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},  // -1 once wrapped
        {"18446744073709551616", std::nullopt},  // a float to the parser
    };
    for (const auto& [at, expected] : cases) {
        SCOPED_TRACE(at);
        const QString text = QStringLiteral(R"([{"id":"a","name":"A","at":%1}])").arg(at);
        if (expected) {
            const std::vector<PairedDevice> devices = readDeviceList(text);
            ASSERT_EQ(devices.size(), 1u);
            EXPECT_EQ(devices[0].at, *expected);
            EXPECT_EQ(readDeviceList(writeDeviceList(devices)), devices);
        } else {
            EXPECT_THROW(readDeviceList(text), std::runtime_error);
        }
    }
}

TEST_F(DeviceStoreTest, UnreadableListIsKeptAsideNotLost) {
    const QString bad = R"({"id":"a"})";
    prefs->setText(DeviceStore::kListKey, bad);
    EXPECT_TRUE(store.devices().empty());
    EXPECT_FALSE(prefs->text(DeviceStore::kListKey));
    prefs->flush();
    QSettings raw(prefs->fileName(), QSettings::IniFormat);
    bool keptAside = false;
    for (const QString& key : raw.allKeys()) {
        if (key.startsWith("host.devices.v2.unreadable.") && raw.value(key).toString() == bad) {
            keptAside = true;
        }
    }
    EXPECT_TRUE(keptAside);
}

TEST_F(DeviceStoreTest, LookupYieldsNothingForDamagedOrUnlistedRecords) {
    await(store.add("a", "A", "", kKey, kSecret));
    const std::pair<const char*, QString> cases[] = {
        {"bad base64 secret", R"({"s":"not base64!","k":"BA=="})"},
        {"not json", "{"},
        {"members missing", R"({"s":"AAAA"})"},
    };
    for (const auto& [name, record] : cases) {
        await(secrets.write(DeviceStore::kSecretPrefix + "a", record));
        EXPECT_FALSE(await(store.lookup("a"))) << name;
    }
    // A record without a listed device is never used.
    await(secrets.write(DeviceStore::kSecretPrefix + "ghost",
                        QString::fromStdString(R"({"s":")" + base64Encode(kSecret) + R"(","k":")" +
                                               base64Encode(kKey) + R"("})")));
    EXPECT_FALSE(await(store.lookup("ghost")));
}

TEST_F(DeviceStoreTest, SecretsStayOutOfThePreferencesAndInAUserOnlyFile) {
    await(store.add("a", "A", "", kKey, kSecret));
    prefs->flush();
    QFile prefsFile(prefs->fileName());
    ASSERT_TRUE(prefsFile.open(QIODevice::ReadOnly));
    const QByteArray settingsText = prefsFile.readAll();
    EXPECT_FALSE(settingsText.contains(QByteArray::fromStdString(base64Encode(kSecret))));

    struct stat fileInfo {
    }, folderInfo{};
    ASSERT_EQ(::stat(QFile::encodeName(secrets.filePath()).constData(), &fileInfo), 0);
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("secrets")).constData(), &folderInfo), 0);
    EXPECT_EQ(fileInfo.st_mode & 0777, 0600u);
    EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A file system of its own, small enough to fill: a 64 KiB tmpfs.
class SmallDisk {
public:
    SmallDisk() {
        const QByteArray path = QFile::encodeName(dir.path());
        mounted = ::mount("tmpfs", path.constData(), "tmpfs", 0, "size=64k,mode=0700") == 0;
    }
    ~SmallDisk() {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    // Takes every free byte.
    void fill() {
        QFile filler(dir.filePath("filler"));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    void release() { QFile::remove(dir.filePath("filler")); }

    QTemporaryDir dir;
    bool mounted = false;
};

QByteArray contents(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST(DeviceStoreOnAFullDisk, APairingThatCannotBeWrittenFailsAndTheFileSurvivesWhole) {
    SmallDisk disk;
    ASSERT_TRUE(disk.mounted) << "mounting a tmpfs needs root: " << std::strerror(errno);
    QTemporaryDir elsewhere;
    const QString file = disk.dir.filePath("prefs.ini");
    auto prefs = Preferences::openFile(file);
    FileSecretStore secrets{elsewhere.filePath("secrets")};
    DeviceStore store{*prefs, secrets};
    await(store.add("one", "One", "", kKey, kSecret));
    const QByteArray before = contents(file);
    ASSERT_TRUE(before.contains("one"));

    disk.fill();
    // A name long enough that the new file cannot fit in what little is left.
    EXPECT_THROW(await(store.add("two", QString(64, 'n'), "", kKey, kSecret)),
                 std::runtime_error);
    EXPECT_EQ(contents(file), before);
    ASSERT_EQ(store.devices().size(), 1u);
    EXPECT_EQ(store.devices()[0].id, "one");
    EXPECT_THROW(store.rename("one", "Renamed"), std::runtime_error);
    EXPECT_EQ(contents(file), before);

    // With room again, the next change is written, and nothing was lost.
    disk.release();
    await(store.add("two", "Two", "", kKey, kSecret));
    auto reopened = Preferences::openFile(file);
    DeviceStore again{*reopened, secrets};
    ASSERT_EQ(again.devices().size(), 2u);
    EXPECT_EQ(again.devices()[0].name, "One");
    EXPECT_EQ(again.devices()[1].id, "two");
}

}  // namespace
}  // namespace qv
