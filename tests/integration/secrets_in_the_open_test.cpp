// Nothing secret is left in the open: after a device paired, reconnected,
// watched and listened, neither the host's output nor any file it wrote
// (settings, logs) holds the paired secret in any usual spelling. Only the
// secret store itself may, and that file is the user's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDirIterator>
#include <QFile>

#include "protocol/base64.h"
#include "protocol/hex.h"
#include "protocol/message_type.h"
#include "support/headless_host.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::HeadlessHost;
using test::UserFolders;

TEST(SecretsInTheOpen, NoPairedSecretInOutputSettingsOrLogs) {
    const quint16 port = test::freePort();
    UserFolders folders;
    QProcessEnvironment env = folders.environment(port);
    env.insert("QVHC_CAPTURE", "synthetic");
    HeadlessHost host(env);
    ASSERT_TRUE(host.waitForOutput("on TCP port")) << host.output.toStdString();
    const test::PairedDevice device = test::pairDevice(host, port, folders.dir.filePath("device"));
    ASSERT_EQ(device.secret.size(), 32u);

    // A session that watches and listens, so the logs have something to say.
    test::onDevice([&] {
        auto session = test::openSession(port, device);
        session.sendMessage(msg::kStreamStart, asBytes(std::string_view("{}")));
        session.sendMessage(msg::kAudioStart, asBytes(std::string_view(R"({"codecs":["opus"]})")));
        for (int i = 0; i < 20; ++i) {
            try {
                session.receiveMessage(100ms);
            } catch (const std::exception&) {
            }
        }
    });
    host.process.terminate();
    ASSERT_TRUE(host.process.waitForFinished(10000));
    host.output += QString::fromUtf8(host.process.readAll());

    std::string hex = toHex(device.secret);
    std::string upper = hex;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<QByteArray> spellings = {
        QByteArray(reinterpret_cast<const char*>(device.secret.data()),
                   qsizetype(device.secret.size())),
        QByteArray::fromStdString(hex), QByteArray::fromStdString(upper),
        QByteArray::fromStdString(base64Encode(device.secret))};
    auto holdsSecret = [&](const QByteArray& text) {
        return std::any_of(spellings.begin(), spellings.end(),
                           [&](const QByteArray& s) { return text.contains(s); });
    };
    EXPECT_FALSE(holdsSecret(host.output.toUtf8())) << "the host printed the secret";

    const QString store = folders.dir.filePath("data/quorlaven-host/secrets.json");
    const QString deviceFolder = folders.dir.filePath("device");
    int files = 0;
    QDirIterator it(folders.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == store || path.startsWith(deviceFolder))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ++files;
        EXPECT_FALSE(holdsSecret(file.readAll())) << path.toStdString() << " holds the secret";
    }
    EXPECT_GT(files, 1);  // at least the settings and the picture log
    // The one file that holds it is the user's alone.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

}  // namespace
}  // namespace qv
