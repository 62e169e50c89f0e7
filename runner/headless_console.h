#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <memory>

namespace qv {

class HostStatus;
class PairingStatus;

// The terminal is the user interface in headless mode: it prints the host's
// state whenever it changes, shows pairing requests (and, on a terminal,
// asks for the decision), and turns Ctrl-C / SIGTERM into a clean quit.
class HeadlessConsole : public QObject {
    Q_OBJECT
public:
    HeadlessConsole(HostStatus& status, PairingStatus& pairing, QObject* parent = nullptr);
    ~HeadlessConsole() override;

private:
    void printState();
    void showApproval();
    void readAnswer();
    void installSignalHandlers();
    void onSignal();

    HostStatus& status_;
    PairingStatus& pairing_;
    QString lastState_;
    quint64 shownApproval_ = 0;
    bool interactive_ = false;
    QByteArray typed_;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
    std::unique_ptr<QSocketNotifier> inputNotifier_;
};

}  // namespace qv
