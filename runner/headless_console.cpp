#include "runner/headless_console.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QTextStream>
#include <csignal>

#include "app/status/host_status.h"
#include "app/trust/pairing_status.h"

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

HeadlessConsole::HeadlessConsole(HostStatus& status, PairingStatus& pairing, QObject* parent)
    : QObject(parent),
      status_(status),
      pairing_(pairing),
      interactive_(::isatty(STDIN_FILENO) == 1) {
    connect(&status_, &HostStatus::changed, this, &HeadlessConsole::printState);
    connect(&status_, &HostStatus::changed, this, &HeadlessConsole::showApproval);
    installSignalHandlers();
    if (interactive_) {
        inputNotifier_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        connect(inputNotifier_.get(), &QSocketNotifier::activated, this,
                &HeadlessConsole::readAnswer);
    }
}

void HeadlessConsole::showApproval() {
    const auto& pending = status_.pendingApproval();
    if (!pending) {
        if (shownApproval_ != 0) {
            out() << "The pairing request is no longer waiting.\n";
            out().flush();
            shownApproval_ = 0;
        }
        return;
    }
    if (pending->serial == shownApproval_)
        return;
    shownApproval_ = pending->serial;
    out() << HostStatus::describe(*pending) << '\n';
    if (interactive_) {
        out() << "Allow " << pending->deviceName << " to connect? [y/N] ";
    } else {
        out() << "Answer with: quorlaven_host --approve  or  quorlaven_host --deny\n";
    }
    out().flush();
}

void HeadlessConsole::readAnswer() {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // End of input: nobody is left to answer at this terminal.
        inputNotifier_->setEnabled(false);
        return;
    }
    typed_.append(buffer, n);
    qsizetype end;
    while ((end = typed_.indexOf('\n')) >= 0) {
        const QString answer = QString::fromUtf8(typed_.left(end)).trimmed().toLower();
        typed_.remove(0, end + 1);
        if (!pairing_.pending())
            continue;
        const bool allow = answer == QLatin1String("y") || answer == QLatin1String("yes");
        pairing_.approvals().decide(allow);
        out() << (allow ? "Allowed.\n" : "Denied.\n");
        out().flush();
    }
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
    const QString state = status_.summary();
    if (state == lastState_)
        return;
    lastState_ = state;
    out() << state << '\n';
    out().flush();
}

}  // namespace qv
