#include "runner/headless_console.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QTextStream>
#include <csignal>

#include "app/host/host_server.h"

namespace qv {

namespace {

// Signal handlers may only write to a descriptor; the event loop reads the other end.
int signalPipe[2] = {-1, -1};

void forwardSignal(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t n = ::write(signalPipe[0], &byte, 1);
}

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

}  // namespace

HeadlessConsole::HeadlessConsole(HostServer& server, QObject* parent)
    : QObject(parent), server_(server) {
    connect(&server_, &HostServer::changed, this, &HeadlessConsole::printState);
    installSignalHandlers();
}

HeadlessConsole::~HeadlessConsole() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

void HeadlessConsole::installSignalHandlers() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    signalNotifier_ = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    connect(signalNotifier_.get(), &QSocketNotifier::activated, this, &HeadlessConsole::onSignal);
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void HeadlessConsole::onSignal() {
    char byte = 0;
    [[maybe_unused]] ssize_t n = ::read(signalPipe[1], &byte, 1);
    out() << "Stopping.\n";
    out().flush();
    QCoreApplication::quit();
}

void HeadlessConsole::printState() {
    QString state;
    if (server_.startError()) {
        state = QStringLiteral("Could not start hosting: %1").arg(*server_.startError());
    } else if (!server_.isRunning()) {
        state = QStringLiteral("Starting...");
    } else {
        state = QStringLiteral("Hosting %1 on TCP port %2; %3 device connection(s).")
                    .arg(server_.hostingEnabled() ? QStringLiteral("enabled")
                                                  : QStringLiteral("paused"))
                    .arg(server_.tcpPort())
                    .arg(server_.connections().size());
    }
    if (server_.advertiseError()) {
        state +=
            QStringLiteral("\nNot advertised on the network: %1").arg(*server_.advertiseError());
    }
    if (state == lastState_)
        return;
    lastState_ = state;
    out() << state << '\n';
    out().flush();
}

}  // namespace qv
