#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <memory>

namespace qv {

class HostServer;

// The terminal is the user interface in headless mode: it prints the host's
// state whenever it changes, and turns Ctrl-C / SIGTERM into a clean quit.
class HeadlessConsole : public QObject {
    Q_OBJECT
public:
    explicit HeadlessConsole(HostServer& server, QObject* parent = nullptr);
    ~HeadlessConsole() override;

private:
    void printState();
    void installSignalHandlers();
    void onSignal();

    HostServer& server_;
    QString lastState_;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
};

}  // namespace qv
