#include "app/settings/host_identity.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/settings/preferences.h"

namespace qv {
namespace {

TEST(HostIdentity, IdIsCreatedOnceAndKeptAcrossStarts) {
    QTemporaryDir dir;
    QString first;
    {
        auto prefs = Preferences::openFile(dir.filePath("p.ini"));
        first = hostId(*prefs);
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(first).hasMatch())
            << first.toStdString();
        EXPECT_EQ(hostId(*prefs), first);
    }
    auto reopened = Preferences::openFile(dir.filePath("p.ini"));
    EXPECT_EQ(hostId(*reopened), first);
}

TEST(HostIdentity, NameRule) {
    struct Case {
        const char* environment;
        const char* machine;
        const char* expected;
    };
    const Case cases[] = {
        {"", "office-pc", "office pc"},
        {"", "studio.local", "studio"},
        {"", "studio.LOCAL", "studio.LOCAL"},
        {"", "localhost", "Computer"},
        {"", "", "Computer"},
        {"", "a-b", "a b"},
        {"", "-x-", "x"},
        {"  Den  ", "office-pc", "  Den  "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostNameFrom(c.environment, c.machine), QString(c.expected)) << c.machine;
    }
}

}  // namespace
}  // namespace qv
