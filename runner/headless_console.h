#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <memory>

#include "runner/termination_signals.h"

namespace qv {

class HostStatus;
class PairingStatus;

// The terminal is the user interface in headless mode: it prints each line
// of the host's state once, when it appears or changes, shows pairing requests (and, on a terminal,
// asks for the decision), and asks for a clean quit on Ctrl-C / SIGTERM.
class HeadlessConsole : public QObject {
    Q_OBJECT
public:
    // `verbose` adds a line at each change in the number of connections.
    HeadlessConsole(HostStatus& status, PairingStatus& pairing, bool verbose = false,
                    QObject* parent = nullptr);

signals:
    // Ctrl-C or SIGTERM: the person wants the host to stop.
    void quitRequested();

private:
    void printState();
    void showApproval();
    void readAnswer();

    HostStatus& status_;
    PairingStatus& pairing_;
    QStringList lastState_;
    QString lastConnections_;
    bool verbose_ = false;
    quint64 shownApproval_ = 0;
    bool interactive_ = false;
    QByteArray typed_;
    TerminationSignals termination_;
    std::unique_ptr<QSocketNotifier> inputNotifier_;
};

}  // namespace qv
