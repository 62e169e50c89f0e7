#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "app/host_application.h"
#include "app/util/loop_stall_monitor.h"
#include "runner/audio/audio_capture_channel.h"
#include "runner/desktop_program.h"
#include "runner/headless_console.h"
#include "runner/instance_channel.h"
#include "runner/lock_screen_service.h"
#include "runner/program_restart.h"
#include "runner/service_state_watch.h"
#include "runner/termination_signals.h"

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

// The paired devices as a table: what --disconnect and --unpair need.
int listDevices() {
    QString reply;
    switch (qv::InstanceChannel::send(QStringLiteral("devices"), &reply)) {
        case qv::InstanceChannel::SendResult::Done:
            break;
        case qv::InstanceChannel::SendResult::Refused:
            std::fprintf(stderr, "quorlaven_host: %s\n", qPrintable(reply));
            return 1;
        case qv::InstanceChannel::SendResult::NoInstance:
            std::fprintf(stderr, "quorlaven_host: no running host was found for this user.\n");
            return 2;
    }
    const QJsonArray devices = QJsonDocument::fromJson(reply.mid(3).toUtf8()).array();
    if (devices.isEmpty()) {
        std::printf("No paired devices.\n");
        return 0;
    }
    std::printf("%-24s %-36s %-17s %s\n", "NAME", "ID", "LAST SEEN", "CONNECTED");
    for (const QJsonValue& value : devices) {
        const QJsonObject device = value.toObject();
        const qint64 seen = qint64(device.value("seen").toDouble());
        const QString seenText =
            seen > 0 ? QDateTime::fromMSecsSinceEpoch(seen).toString("yyyy-MM-dd HH:mm")
                     : QStringLiteral("never");
        std::printf("%-24s %-36s %-17s %s\n", qPrintable(device.value("name").toString()),
                    qPrintable(device.value("id").toString()), qPrintable(seenText),
                    device.value("connected").toBool() ? "yes" : "no");
    }
    return 0;
}

// Device ids are free text: they travel percent-encoded so a command stays one line.
QString withDevice(const char* command, const QString& deviceId) {
    return QString::fromLatin1(command) + ' ' +
           QString::fromLatin1(QUrl::toPercentEncoding(deviceId));
}

// Outside a login session (su, cron, a container) XDG_RUNTIME_DIR is unset
// and Qt warns at every start before choosing /tmp/runtime-USER. The same
// choice is made here without the warning, the login's own folder first;
// Qt still checks that the folder is the user's and private.
void chooseRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const uid_t uid = ::getuid();
    const QByteArray login = "/run/user/" + QByteArray::number(uid);
    struct stat info {};
    if (::lstat(login.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid &&
        (info.st_mode & 077) == 0) {
        qputenv("XDG_RUNTIME_DIR", login);
        return;
    }
    if (const passwd* user = ::getpwuid(uid))
        qputenv("XDG_RUNTIME_DIR",
                QFile::encodeName(QDir::tempPath()) + "/runtime-" + user->pw_name);
}

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Ends the program once every connected device has been told.
void quitCleanly(qv::HostApplication& host) {
    QCoro::connect(host.shutdown(), &host.server(), [] { QCoreApplication::quit(); });
}

void startHosting(qv::HostApplication& host) {
    QTimer::singleShot(0, &host.server(), [&host] {
        host.server().setHostingEnabled(true);
        host.start();
    });
}

// Claims the instance channel for this start. When another instance holds
// it, that one is brought forward (and alreadyRunning printed); the exit
// code to end this start with, or none when it goes on.
std::optional<int> claimInstance(qv::InstanceChannel& instance, const char* alreadyRunning) {
    QString error;
    switch (instance.listen(&error)) {
        case qv::InstanceChannel::ListenResult::Listening:
            return std::nullopt;
        case qv::InstanceChannel::ListenResult::AnotherInstance: {
            QString reply;
            qv::InstanceChannel::send(QStringLiteral("show"), &reply);
            if (alreadyRunning)
                std::printf("%s\n", alreadyRunning);
            return 0;
        }
        case qv::InstanceChannel::ListenResult::Failed:
            std::fprintf(stderr, "quorlaven_host: %s\n", qPrintable(error));
            break;
    }
    return 1;
}

// The terminal front end: state and pairing requests on the terminal.
int runHeadless(QCoreApplication& app, bool verbose) {
    // The capture and the service's state outlive the host that asks them.
    qv::AudioCaptureChannel audio;
    qv::ServiceStateWatch serviceState(qv::LockScreenService::forThisProgram());
    std::unique_ptr<qv::HostApplication> host;
    qv::InstanceChannel instance([&host](const QString& command) {
        return host ? host->commands().run(command) : QStringLiteral("starting");
    });
    if (const auto code = claimInstance(instance, "Quorlaven Host is already running."))
        return *code;

    host = std::make_unique<qv::HostApplication>(
        qv::RunnerChannels{&audio.methods(), &audio.frames()});
    // Without a window there is no channel to ask: the service's state is
    // read here, as the desktop program's runner side reads it.
    host->setLockScreenServiceStatus([&serviceState] { return serviceState.state(); });
    qv::HeadlessConsole console(host->status(), host->pairing(), verbose);
    QObject::connect(&console, &qv::HeadlessConsole::quitRequested, &app,
                     [&host] { quitCleanly(*host); });
    std::printf("Quorlaven Host \"%s\" (id %s)\n", qPrintable(host->identity().name),
                qPrintable(host->identity().id));
    for (const qv::PairedDevice& device : host->devices().devices()) {
        std::printf("Paired device: %s (id %s)\n", qPrintable(device.name), qPrintable(device.id));
    }
    std::fflush(stdout);
    startHosting(*host);
    const int code = app.exec();
    host->preferences().flush();
    return code;
}

// The desktop program: window, tray and pairing prompt. `restart` is set when
// the program ends because a new build was installed.
int runDesktop(QApplication& app, bool background, bool& restart) {
    QApplication::setQuitOnLastWindowClosed(false);
    // The capture outlives the host that listens to it.
    qv::AudioCaptureChannel audio;
    std::unique_ptr<qv::HostApplication> host;
    std::unique_ptr<qv::DesktopProgram> desktop;
    qv::InstanceChannel instance([&host, &desktop](const QString& command) {
        if (!host || !desktop)
            return QStringLiteral("starting");
        if (command == QLatin1String("show")) {
            desktop->window().showForward();
            return QStringLiteral("ok");
        }
        return host->commands().run(command);
    });
    // Already running: that one comes forward, whatever this start asked for.
    if (const auto code = claimInstance(instance, nullptr))
        return *code;
    QString error;

    host = std::make_unique<qv::HostApplication>(
        qv::RunnerChannels{&audio.methods(), &audio.frames()});
    desktop = std::make_unique<qv::DesktopProgram>(
        *host, qv::DesktopProgram::Options{.startHidden = background});
    if (!desktop->start(&error)) {
        std::fprintf(stderr, "quorlaven_host: %s\n", qPrintable(error));
        return 1;
    }
    auto quit = [&] {
        desktop->window().hide();
        quitCleanly(*host);
    };
    QObject::connect(desktop.get(), &qv::DesktopProgram::quitRequested, &app, quit);
    QObject::connect(desktop.get(), &qv::DesktopProgram::restartRequested, &app, [&] {
        restart = true;
        quit();
    });
    qv::TerminationSignals termination;
    QObject::connect(&termination, &qv::TerminationSignals::received, &app, quit);
    startHosting(*host);
    const int code = app.exec();
    desktop.reset();
    host->preferences().flush();
    return code;
}

// The host core library reads other programs' menus and text fields through
// libatspi on a thread of its own, and libatspi gives its direct connections
// to those programs to the process's default GLib main context. Qt's GLib
// event loop would run that context on this thread and take the replies the
// library's thread waits for (each read then waits out its timeout), or
// handle them while that thread does. So the application's loop is Qt's own.
// Set only while the application object is made: programs the host starts
// keep their own choice.
class OwnEventLoop {
public:
    OwnEventLoop() : set_(qEnvironmentVariableIsEmpty("QT_NO_GLIB")) {
        if (set_)
            qputenv("QT_NO_GLIB", "1");
    }
    ~OwnEventLoop() {
        if (set_)
            qunsetenv("QT_NO_GLIB");
    }
    OwnEventLoop(const OwnEventLoop&) = delete;
    OwnEventLoop& operator=(const OwnEventLoop&) = delete;

private:
    const bool set_;
};

}  // namespace

int main(int argc, char** argv) {
    const qv::ProgramRestart restarter(argc, argv);
    chooseRuntimeFolder();
    // The window and tray need a display; everything else works without one.
    bool headlessAsked = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--headless" || argument == "--approve" || argument == "--deny" ||
            argument.startsWith("--disconnect") || argument.startsWith("--unpair") ||
            argument == "--devices" || argument == "--help" || argument == "-h" ||
            argument == "--version" || argument == "-v") {
            headlessAsked = true;
        }
    }
    std::unique_ptr<QCoreApplication> app;
    {
        const OwnEventLoop ownLoop;
        if (headlessAsked || !hasDisplay()) {
            app = std::make_unique<QCoreApplication>(argc, argv);
        } else {
            app = std::make_unique<QApplication>(argc, argv);
        }
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Quorlaven"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorlaven Host"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QV_BUILD_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lets phones and tablets on the local network see and use this computer."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption background(
        QStringLiteral("background"), QStringLiteral("Start with only the tray icon, no window."));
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
    const QCommandLineOption devices(
        QStringLiteral("devices"),
        QStringLiteral("List the paired devices: name, id, when last connected, connected now."));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral(
            "With --headless: also a line at each change in the number of connections."));
    parser.addOptions({background, headless, verbose, approve, deny, devices, disconnect, unpair});
    parser.process(*app);

    if (parser.isSet(approve))
        return reportSent(QStringLiteral("approve"), "Allowed.");
    if (parser.isSet(deny))
        return reportSent(QStringLiteral("deny"), "Denied.");
    if (parser.isSet(devices))
        return listDevices();
    if (parser.isSet(disconnect))
        return reportSent(withDevice("disconnect", parser.value(disconnect)), "Disconnected.");
    if (parser.isSet(unpair))
        return reportSent(withDevice("unpair", parser.value(unpair)), "Unpaired.");
    // Benchmarks ask how long the event loop was held up: only then is it watched.
    std::unique_ptr<qv::LoopStallMonitor> stalls;
    if (const QString file = qEnvironmentVariable("QV_LOOP_STALL_FILE"); !file.isEmpty())
        stalls = std::make_unique<qv::LoopStallMonitor>(app.get(), file);
    if (parser.isSet(headless))
        return runHeadless(*app, parser.isSet(verbose));
    if (!hasDisplay()) {
        // Started over SSH or from a console: the terminal is all there is.
        std::printf("There is no display to show the window on: running in this terminal.\n");
        return runHeadless(*app, parser.isSet(verbose));
    }
    bool restart = false;
    const int code =
        runDesktop(static_cast<QApplication&>(*app), parser.isSet(background), restart);
    if (!restart)
        return code;
    // Everything is closed (sockets, the instance channel) before the new build starts.
    app.reset();
    restarter.exec();
    std::fprintf(stderr, "quorlaven_host: the updated program could not be started again.\n");
    return 1;
}
