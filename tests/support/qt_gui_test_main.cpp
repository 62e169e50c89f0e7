#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "support/headless_host.h"
#include "support/private_xvfb.h"

// Window tests run on an X server of their own, as a private user: their own
// folders, no desktop keyring, no session bus to autolaunch. Listing the
// tests needs none of it.
int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();

    qv::test::PrivateXvfb xvfb(QStringLiteral("1280x800"));
    if (!xvfb.ok()) {
        std::fprintf(stderr, "no X server for the window tests: %s\n", qPrintable(xvfb.error));
        return 1;
    }
    qv::test::UserFolders folders;
    const QProcessEnvironment env = folders.environment(0);
    for (const QString& name : env.keys())
        qputenv(name.toUtf8().constData(), env.value(name).toUtf8());
    // Any free ports; no UDP port, so pictures go over TCP.
    qputenv("QUORLAVEN_TCP_PORT", "0");
    qputenv("QUORLAVEN_UDP_PORT", "0");
    qputenv("DISPLAY", xvfb.display.toUtf8());
    qunsetenv("QVHC_CAPTURE");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
