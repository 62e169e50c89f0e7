#include "runner/headless_console.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include "app/status/host_status.h"
#include "app/trust/pairing_status.h"

namespace qv {

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// How to run this program from another terminal: its name when the command
// path finds this very program, else its full path (a build tree's program).
QString commandForThisProgram() {
    const QString self = QCoreApplication::applicationFilePath();
    const QString found = QStandardPaths::findExecutable(QFileInfo(self).fileName());
    if (!found.isEmpty() &&
        QFileInfo(found).canonicalFilePath() == QFileInfo(self).canonicalFilePath())
        return QFileInfo(self).fileName();
    return self;
}

}  // namespace

HeadlessConsole::HeadlessConsole(HostStatus& status, PairingStatus& pairing, bool verbose,
                                 QObject* parent)
    : QObject(parent),
      status_(status),
      pairing_(pairing),
      verbose_(verbose),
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
            const std::optional<bool>& decision = pairing_.approvals().lastDecision();
            if (!decision)
                out() << "The pairing request is no longer waiting (the device left or the time "
                         "ran out).\n";
            else
                out() << (*decision ? "Allowed.\n" : "Denied.\n");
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
        const QString program = commandForThisProgram();
        out() << "Answer with: " << program << " --approve  or  " << program << " --deny\n";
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
        // The request's end prints the outcome.
        pairing_.approvals().decide(answer == QLatin1String("y") || answer == QLatin1String("yes"));
    }
}

void HeadlessConsole::printState() {
    // Only what is new: a line that stays the same is not said again.
    const QStringList state = status_.summary().split('\n');
    for (const QString& line : state) {
        if (!lastState_.contains(line))
            out() << line << '\n';
    }
    lastState_ = state;
    if (verbose_) {
        const QString connections = status_.connectionsLine();
        if (connections != lastConnections_)
            out() << connections << '\n';
        lastConnections_ = connections;
    }
    out().flush();
}

}  // namespace qv
