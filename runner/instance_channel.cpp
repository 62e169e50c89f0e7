#include "runner/instance_channel.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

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

}  // namespace

QString InstanceChannel::socketPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/quorlaven-host.sock");
}

InstanceChannel::InstanceChannel(CommandHandler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::serve);
}

bool InstanceChannel::listen(QString* error) {
    const QString path = socketPath();
    // Qt replaces an existing socket file when it listens, so ask first
    // whether someone answers there.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) {
        *error = QStringLiteral("another instance is running");
        return false;
    }
    // What is left is a socket file of a crashed instance.
    QLocalServer::removeServer(path);
    if (server_.listen(path))
        return true;
    *error = server_.errorString();
    return false;
}

void InstanceChannel::serve() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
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
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kReplyTimeoutMs))
        return SendResult::NoInstance;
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
