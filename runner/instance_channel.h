#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

// The per-user local socket through which a second start of the program
// reaches the running one: to settle a pairing request from another terminal
// (--approve, --deny) or to bring the running host forward. It lives in a
// folder only the user can enter; each side checks the other is the same
// user, and a connection that says nothing is closed after kIdleMs.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // Answers "ok" or an error text for one command line.
    using CommandHandler = std::function<QString(const QString& command)>;

    enum class SendResult { Done, Refused, NoInstance };

    static constexpr int kIdleMs = 5000;

    // The socket in the user's runtime folder when it is the user's alone,
    // else in a folder of the user's own under the temporary folder,
    // created 0700; empty (with the reason) when no such folder can be had.
    static QString socketPath(QString* error = nullptr);

    explicit InstanceChannel(CommandHandler handler, QObject* parent = nullptr);

    enum class ListenResult { Listening, AnotherInstance, Failed };

    // Claims the channel; error says why it failed.
    ListenResult listen(QString* error);

    // Sends a command to the running instance and prints nothing; `reply`
    // receives its answer.
    static SendResult send(const QString& command, QString* reply);

private:
    void serve();

    CommandHandler handler_;
    QLocalServer server_;
};

}  // namespace qv
