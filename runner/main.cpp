#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "app/host/host_server.h"
#include "runner/headless_console.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorlaven"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorlaven Host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lets phones and tablets on the local network see and use this computer."));
    parser.addHelpOption();
    const QCommandLineOption headless(QStringLiteral("headless"),
                                      QStringLiteral("Run in this terminal, without a window."));
    parser.addOption(headless);
    parser.process(app);

    if (!parser.isSet(headless)) {
        std::fprintf(stderr,
                     "quorlaven_host: this build has no window yet; start it with --headless.\n");
        return 2;
    }

    qv::SteadyClock clock;
    qv::HostServer server(qv::HostPorts::fromEnvironment(), clock);
    qv::HeadlessConsole console(server);
    QTimer::singleShot(0, &server, [&server] {
        server.start();
        server.setHostingEnabled(true);
    });
    return app.exec();
}
