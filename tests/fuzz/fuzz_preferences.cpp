// A damaged preferences file: it opens whatever it holds, every value reads
// the same through text, flag and integer, and what was read survives being
// written to a new file and read again.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "app/settings/preferences.h"
#include "fuzz_check.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    static int run = 0;
    // A new name each run: the settings layer caches files by name and time.
    const QString damaged = dir.filePath(QStringLiteral("damaged-%1.ini").arg(run));
    const QString copy = dir.filePath(QStringLiteral("copy-%1.ini").arg(run));
    ++run;
    {
        QFile file(damaged);
        QV_FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    QStringList keys;
    std::vector<std::optional<QString>> values;
    {
        std::unique_ptr<Preferences> prefs = Preferences::openFile(damaged);
        keys = QSettings(damaged, QSettings::IniFormat).allKeys();
        std::unique_ptr<Preferences> written = Preferences::openFile(copy);
        for (const QString& key : keys) {
            const std::optional<QString> text = prefs->text(key);
            values.push_back(text);
            // A value that reads as none ("@Invalid()") is not there for any reader.
            if (!text) {
                QV_FUZZ_CHECK(!prefs->flag(key) && !prefs->integer(key));
                continue;
            }
            const std::optional<bool> flag = prefs->flag(key);
            QV_FUZZ_CHECK(flag.has_value() ==
                          (*text == QLatin1String("true") || *text == QLatin1String("false")));
            bool isNumber = false;
            const qint64 number = text->toLongLong(&isNumber);
            QV_FUZZ_CHECK(prefs->integer(key) == (isNumber ? std::optional(number) : std::nullopt));
            written->setText(key, *text);
        }
        QV_FUZZ_CHECK(written->flush());
    }

    {
        std::unique_ptr<Preferences> reread = Preferences::openFile(copy);
        for (qsizetype i = 0; i < keys.size(); ++i)
            QV_FUZZ_CHECK(reread->text(keys[i]) == values[std::size_t(i)]);
    }
    QFile::remove(damaged);
    QFile::remove(copy);
    return 0;
}
