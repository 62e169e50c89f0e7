#include <gtest/gtest.h>
#include <QCoreApplication>

// Tests of Qt code need an application object for sockets, timers and events.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
