#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "app/host_application.h"
#include "runner/headless_console.h"
#include "runner/instance_channel.h"

namespace {

// Prints the outcome of a command sent to the running host and returns the exit code.
int reportSent(const QString& command, const char* doneText) {
    QString reply;
    switch (qv::InstanceChannel::send(command, &reply)) {
        case qv::InstanceChannel::SendResult::Done:
            std::printf("%s\n", doneText);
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

// Device ids are free text: they travel percent-encoded so a command stays one line.
QString withDevice(const char* command, const QString& deviceId) {
    return QString::fromLatin1(command) + ' ' +
           QString::fromLatin1(QUrl::toPercentEncoding(deviceId));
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
    const QCommandLineOption disconnect(QStringLiteral("disconnect"),
                                        QStringLiteral("Disconnect a paired device."),
                                        QStringLiteral("device id"));
    const QCommandLineOption unpair(QStringLiteral("unpair"),
                                    QStringLiteral("Forget a paired device and disconnect it."),
                                    QStringLiteral("device id"));
    parser.addOptions({headless, approve, deny, disconnect, unpair});
    parser.process(app);

    if (parser.isSet(approve))
        return reportSent(QStringLiteral("approve"), "Allowed.");
    if (parser.isSet(deny))
        return reportSent(QStringLiteral("deny"), "Denied.");
    if (parser.isSet(disconnect)) {
        return reportSent(withDevice("disconnect", parser.value(disconnect)), "Disconnected.");
    }
    if (parser.isSet(unpair)) {
        return reportSent(withDevice("unpair", parser.value(unpair)), "Unpaired.");
    }
    if (!parser.isSet(headless)) {
        std::fprintf(stderr,
                     "quorlaven_host: this build has no window yet; start it with --headless.\n");
        return 2;
    }

    std::unique_ptr<qv::HostApplication> host;
    qv::InstanceChannel instance([&host](const QString& command) {
        return host ? host->commands().run(command) : QStringLiteral("starting");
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
    qv::HeadlessConsole console(host->status(), host->pairing());
    std::printf("Quorlaven Host \"%s\" (id %s)\n", qPrintable(host->identity().name),
                qPrintable(host->identity().id));
    for (const qv::PairedDevice& device : host->devices().devices()) {
        std::printf("Paired device: %s (id %s)\n", qPrintable(device.name), qPrintable(device.id));
    }
    std::fflush(stdout);
    QTimer::singleShot(0, &server, [&server, &host] {
        server.setHostingEnabled(true);
        host->start();
    });
    const int code = app.exec();
    host->preferences().flush();
    return code;
}
