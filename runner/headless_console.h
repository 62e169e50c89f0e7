#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <memory>

#include "runner/termination_signals.h"

namespace qv {

class HostStatus;
class PairingStatus;

// The terminal is the user interface in headless mode: it prints the host's
// state whenever it changes, shows pairing requests (and, on a terminal,
// asks for the decision), and asks for a clean quit on Ctrl-C / SIGTERM.
class HeadlessConsole : public QObject {
    Q_OBJECT
public:
    HeadlessConsole(HostStatus& status, PairingStatus& pairing, QObject* parent = nullptr);

signals:
    // Ctrl-C or SIGTERM: the person wants the host to stop.
    void quitRequested();

private:
    void printState();
    void showApproval();
    void readAnswer();

    HostStatus& status_;
    PairingStatus& pairing_;
    QString lastState_;
    quint64 shownApproval_ = 0;
    bool interactive_ = false;
    QByteArray typed_;
    TerminationSignals termination_;
    std::unique_ptr<QSocketNotifier> inputNotifier_;
};

}  // namespace qv
