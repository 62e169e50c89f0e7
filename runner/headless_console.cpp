#include "runner/headless_console.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QTextStream>

#include "app/status/host_status.h"
#include "app/trust/pairing_status.h"

namespace qv {

namespace {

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
    connect(&termination_, &TerminationSignals::received, this, [this] {
        out() << "Stopping.\n";
        out().flush();
        emit quitRequested();
    });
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

void HeadlessConsole::printState() {
    const QString state = status_.summary();
    if (state == lastState_)
        return;
    lastState_ = state;
    out() << state << '\n';
    out().flush();
}

}  // namespace qv
