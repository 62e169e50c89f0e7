#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace qv {

// Turns SIGINT and SIGTERM (Ctrl-C, logging out, `kill`) into a signal on the
// event loop, so the program can end as cleanly as from its own menu. One
// object at a time; the default handling returns with it.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals();
    ~TerminationSignals() override;

signals:
    void received();

private:
    void onSignal();

    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qv
