// A damaged preferences file: it opens whatever it holds, every value reads
// the same through text, flag and integer, and what was read survives being
// written to a new file and read again.
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/settings/preferences.h"
#include "fuzz_check.h"

using namespace qv;

// A value "@Variant(...)" is read by Qt's data stream, which reserves the
// element count a list claims before reading any element. In the real build
// that is untouched address space, or a refused allocation that Qt copes
// with; the sanitizer's allocator would instead fill gigabytes of shadow or
// report running out of memory. So large allocations are refused here, the
// way a machine without overcommit refuses them.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

// The settings layer keeps every file it read in a bounded cache, so runs end
// with more allocations than frees; checking each for a leak would scan the
// heap every run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args(*argv, *argv + *argc);
    static char noLeakChecks[] = "-detect_leaks=0";
    args.insert(args.begin() + 1, noLeakChecks);
    args.push_back(nullptr);
    *argc = int(args.size() - 1);
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // In memory where possible: the settings layer syncs every file it writes to disk.
    static QTemporaryDir dir = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                   ? QTemporaryDir(QStringLiteral("/dev/shm/qv-fuzz-prefs-XXXXXX"))
                                   : QTemporaryDir();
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
