#pragma once

#include <QObject>
#include <QString>

namespace qv {

class PairingStatus;
class RunnerCalls;

// The prompt in which the person at the PC compares a pairing code and
// decides. It belongs to one request: when the host withdraws that request
// the prompt closes, and a decision made after that is dropped, so a late
// click can never allow a request nobody is waiting for any more.
class PairingPrompt : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString firstDigits READ firstDigits NOTIFY changed)
    Q_PROPERTY(QString lastDigits READ lastDigits NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
public:
    PairingPrompt(PairingStatus& pairing, RunnerCalls& runner);

    // Prompts wait until the window can show them.
    void setContentReady(bool ready);

    bool isOpen() const { return serial_ != 0; }
    QString title() const;
    QString explanation() const;
    QString firstDigits() const { return code_.left(3); }
    QString lastDigits() const { return code_.mid(3); }
    QString address() const { return address_; }

    // The person's decision on the request this prompt shows.
    Q_INVOKABLE void decide(bool allow);

signals:
    void changed();

private:
    void follow();

    PairingStatus& pairing_;
    RunnerCalls& runner_;
    bool contentReady_ = false;
    quint64 serial_ = 0;  // the request shown; 0 when closed
    QString deviceName_;
    QString code_;
    QString address_;
};

}  // namespace qv
