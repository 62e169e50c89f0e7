#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "app/host/host_application.h"
#include "runner/headless_console.h"
#include "runner/instance_channel.h"

namespace {

// --approve / --deny: settle the running host's pairing request from another terminal.
int sendDecision(bool allow) {
    QString reply;
    switch (qv::InstanceChannel::send(allow ? QStringLiteral("approve") : QStringLiteral("deny"),
                                      &reply)) {
        case qv::InstanceChannel::SendResult::Done:
            std::printf("%s\n", allow ? "Allowed." : "Denied.");
            return 0;
        case qv::InstanceChannel::SendResult::Refused:
            std::fprintf(stderr, "quorlaven_host: %s\n", qPrintable(reply));
            return 1;
        case qv::InstanceChannel::SendResult::NoInstance:
            break;
    }
    std::fprintf(stderr, "quorlaven_host: no running host was found for this user.\n");
    return 2;
}

QString settle(qv::HostServer& server, bool allow) {
    return server.approvals().decide(allow) ? QStringLiteral("ok")
                                            : QStringLiteral("no pairing request is waiting");
}

}  // namespace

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
    const QCommandLineOption approve(QStringLiteral("approve"),
                                     QStringLiteral("Allow the waiting pairing request."));
    const QCommandLineOption deny(QStringLiteral("deny"),
                                  QStringLiteral("Refuse the waiting pairing request."));
    parser.addOptions({headless, approve, deny});
    parser.process(app);

    if (parser.isSet(approve) || parser.isSet(deny))
        return sendDecision(parser.isSet(approve));
    if (!parser.isSet(headless)) {
        std::fprintf(stderr,
                     "quorlaven_host: this build has no window yet; start it with --headless.\n");
        return 2;
    }

    std::unique_ptr<qv::HostApplication> host;
    qv::InstanceChannel instance([&host](const QString& command) {
        if (!host)
            return QStringLiteral("starting");
        if (command == QLatin1String("approve"))
            return settle(host->server(), true);
        if (command == QLatin1String("deny"))
            return settle(host->server(), false);
        if (command == QLatin1String("show"))
            return QStringLiteral("ok");
        return QStringLiteral("unknown command");
    });
    QString error;
    if (!instance.listen(&error)) {
        QString reply;
        qv::InstanceChannel::send(QStringLiteral("show"), &reply);
        std::printf("Quorlaven Host is already running.\n");
        return 0;
    }

    host = std::make_unique<qv::HostApplication>();
    qv::HostServer& server = host->server();
    qv::HeadlessConsole console(server);
    std::printf("Quorlaven Host \"%s\" (id %s)\n", qPrintable(host->identity().name),
                qPrintable(host->identity().id));
    std::fflush(stdout);
    QTimer::singleShot(0, &server, [&server] {
        server.setHostingEnabled(true);
        server.start();
    });
    const int code = app.exec();
    host->preferences().flush();
    return code;
}
