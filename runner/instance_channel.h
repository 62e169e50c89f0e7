#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

// The per-user local socket through which a second start of the program
// reaches the running one: to settle a pairing request from another terminal
// (--approve, --deny) or to bring the running host forward. Only processes of
// the same user may talk to it.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // Answers "ok" or an error text for one command line.
    using CommandHandler = std::function<QString(const QString& command)>;

    enum class SendResult { Done, Refused, NoInstance };

    static QString socketPath();

    explicit InstanceChannel(CommandHandler handler, QObject* parent = nullptr);

    // Claims the channel; false when another instance already holds it.
    bool listen(QString* error);

    // Sends a command to the running instance and prints nothing; `reply`
    // receives its answer.
    static SendResult send(const QString& command, QString* reply);

private:
    void serve();

    CommandHandler handler_;
    QLocalServer server_;
};

}  // namespace qv
