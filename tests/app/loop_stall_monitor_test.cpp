#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "app/util/loop_stall_monitor.h"
#include "support/event_loop.h"

namespace qv {
namespace {

// A handler that blocks the loop for 150 ms shows as one long delay (the
// mark was posted up to one interval after the block began), and each
// period's longest delay reaches the file.
TEST(LoopStallMonitorTest, ABlockingHandlerShowsAsTheLongestDelay) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stalls"));
    QObject context;
    LoopStallMonitor monitor(&context, file, std::chrono::milliseconds(100));
    test::runUntil([&] { return monitor.longestUs() > 0; });

    QThread::msleep(150);
    EXPECT_TRUE(test::runUntil([&] { return monitor.longestUs() >= 100'000; }));
    EXPECT_TRUE(test::runUntil([&] { return QFile(file).size() > 0; }));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    qint64 longest = 0;
    for (const QByteArray& line : written.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2)
            longest = std::max(longest, fields[1].toLongLong());
    }
    EXPECT_GE(longest, 100'000);
}

}  // namespace
}  // namespace qv
