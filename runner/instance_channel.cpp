#include "runner/instance_channel.h"

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>

namespace qv {

namespace {

constexpr int kReplyTimeoutMs = 3000;

bool sameUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

// A folder that is the user's alone: theirs, not a link, and closed to
// everybody else. Another user could otherwise put their own socket there.
bool usersAlone(const QByteArray& folder) {
    struct stat info {};
    return ::lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

QString InstanceChannel::socketPath(QString* error) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && usersAlone(runtime))
        return QFile::decodeName(runtime) + QStringLiteral("/quorlaven-host.sock");
    const QByteArray own =
        QFile::encodeName(QDir::tempPath()) + "/quorlaven-host-" + QByteArray::number(::getuid());
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("cannot create %1: %2")
                         .arg(QFile::decodeName(own), qt_error_string(errno));
        return {};
    }
    if (!usersAlone(own)) {
        if (error)
            *error = QStringLiteral("%1 is not a folder of this user's alone")
                         .arg(QFile::decodeName(own));
        return {};
    }
    return QFile::decodeName(own) + QStringLiteral("/quorlaven-host.sock");
}

InstanceChannel::InstanceChannel(CommandHandler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::serve);
}

InstanceChannel::ListenResult InstanceChannel::listen(QString* error) {
    const QString path = socketPath(error);
    if (path.isEmpty())
        return ListenResult::Failed;
    // Qt replaces an existing socket file when it listens, so ask first
    // whether someone answers there.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) {
        *error = QStringLiteral("another instance is running");
        return ListenResult::AnotherInstance;
    }
    // What is left is a socket file of a crashed instance.
    QLocalServer::removeServer(path);
    if (server_.listen(path))
        return ListenResult::Listening;
    *error = server_.errorString();
    return ListenResult::Failed;
}

void InstanceChannel::serve() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        // A connection that never sends its line holds nothing for long.
        QTimer::singleShot(kIdleMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QString command = QString::fromUtf8(socket->readLine()).trimmed();
            socket->write(handler_(command).toUtf8() + '\n');
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

InstanceChannel::SendResult InstanceChannel::send(const QString& command, QString* reply) {
    const QString path = socketPath();
    if (path.isEmpty())
        return SendResult::NoInstance;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kReplyTimeoutMs))
        return SendResult::NoInstance;
    // Whoever answers must be this user's own host: a pairing approved
    // through another user's program would be said done and not be.
    if (!sameUser(socket.socketDescriptor())) {
        *reply = QStringLiteral("the program answering is another user's");
        return SendResult::Refused;
    }
    socket.write(command.toUtf8() + '\n');
    socket.flush();
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kReplyTimeoutMs))
            return SendResult::NoInstance;
    }
    *reply = QString::fromUtf8(socket.readLine()).trimmed();
    // "ok", or "ok " and what was asked for.
    const bool done = *reply == QLatin1String("ok") || reply->startsWith(QLatin1String("ok "));
    return done ? SendResult::Done : SendResult::Refused;
}

}  // namespace qv
