#include "app/connection/host_server.h"

#include <algorithm>
#include <QLoggingCategory>
#include <QTcpSocket>

#include "app/connection/address_key.h"
#include "app/connection/information_exchange.h"
#include "app/util/device_text.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"

namespace qv {

Q_LOGGING_CATEGORY(lcHost, "qv.host")

HostServer::HostServer(HostPorts ports, const Clock& clock, QObject* parent)
    : QObject(parent), ports_(ports), clock_(clock), burstTrim_(clock), admission_(clock) {
    burstCheck_.setInterval(BurstTrim::kQuiet);
    connect(&burstCheck_, &QTimer::timeout, this, [this] {
        if (handshakeSockets_.empty())
            burstTrim_.check();
        if (!burstTrim_.counting())
            burstCheck_.stop();
    });
}

void HostServer::setStartError(QString error) {
    startError_ = std::move(error);
    emit changed();
}

HostServer::~HostServer() {
    // Handshakes still running must not come back to a server that is gone.
    *alive_ = false;
    for (auto& [id, socket] : std::map(handshakeSockets_))
        socket->abort();
    for (auto& connection : std::vector(connections_))
        connection->close();
}

quint16 HostServer::tcpPort() const {
    return listener_ ? listener_->serverPort() : 0;
}

QCoro::Task<> HostServer::start() {
    if (listener_)
        co_return;
    auto listener = std::make_unique<QTcpServer>();
    // The IPv6 any address with Qt's default dual-stack socket: IPv4 peers
    // arrive as IPv4-mapped IPv6 addresses.
    if (!listener->listen(QHostAddress::Any, ports_.tcp)) {
        startError_ = listener->errorString();
        qCWarning(lcHost) << "listening on port" << ports_.tcp << "failed:" << *startError_;
        stopAfterFailedStart();
        co_return;
    }
    connect(listener.get(), &QTcpServer::newConnection, this, &HostServer::acceptPending);
    listener_ = std::move(listener);
    startError_.reset();
    emit changed();
}

void HostServer::stopAfterFailedStart() {
    const std::optional<QString> error = startError_;
    listener_.reset();
    for (auto& connection : std::vector(connections_))
        connection->close();
    connections_.clear();
    startError_ = error;
    emit changed();
}

void HostServer::setHostingEnabled(bool enabled) {
    if (enabled == hostingEnabled_)
        return;
    hostingEnabled_ = enabled;
    if (!enabled) {
        for (auto& connection : std::vector(connections_))
            connection->close();
    }
    emit changed();
}

void HostServer::acceptPending() {
    while (listener_ && listener_->hasPendingConnections()) {
        QTcpSocket* socket = listener_->nextPendingConnection();
        socket->setParent(nullptr);
        burstTrim_.attempt();
        if (!burstCheck_.isActive())
            burstCheck_.start();
        admit(QtOwned<QTcpSocket>(socket));
    }
}

QCoro::Task<> HostServer::admit(QtOwned<QTcpSocket> socket) {
    const QHostAddress peer = socket->peerAddress();
    if (peer.isNull())
        co_return;  // the socket is destroyed with its owner

    const QString key = addressKey(peer);
    const HandshakeId id = nextHandshakeId_++;
    const AdmissionControl::Decision decision =
        admission_.admit(id, key, hostingEnabled_, int(connections_.size()));
    if (decision.evicted) {
        auto evicted = handshakeSockets_.find(*decision.evicted);
        if (evicted != handshakeSockets_.end())
            evicted->second->abort();
    }
    if (!decision.admitted)
        co_return;

    HandshakeContext context;
    context.id = id;
    context.peer = peer;
    context.addressKey = key;
    context.socket = std::move(socket);
    context.markAwaitingApproval = [this, id](bool waiting) {
        admission_.setAwaitingApproval(id, waiting);
    };
    handshakeSockets_[id] = context.socket.get();
    for (const auto& [kind, branch] : branches_) {
        if (branch)
            branch->admitted(context);
    }

    std::shared_ptr<ControlConnection> connection;
    std::shared_ptr<bool> alive = alive_;
    try {
        connection = co_await handshake(context);
    } catch (const std::exception& e) {
        if (*alive)
            qCDebug(lcHost) << "handshake from" << peer.toString() << "failed:" << e.what();
    }
    if (!*alive) {
        if (connection)
            connection->close();
        co_return;
    }
    handshakeSockets_.erase(id);
    admission_.finish(id);
    if (!connection)
        co_return;
    if (establishedCheck_ && !establishedCheck_(*connection)) {
        connection->close();
        co_return;
    }
    establish(std::move(connection));
}

QCoro::Task<std::shared_ptr<ControlConnection>> HostServer::handshake(HandshakeContext& context) {
    // Gathered before the first message, so a slow interface list cannot
    // stall a handshake that is already under way.
    const Json hostInfo = hostInfo_ ? hostInfo_() : Json::object();
    context.socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    context.frames = std::make_shared<FrameStream>(context.socket.get());
    std::shared_ptr<bool> alive = alive_;
    context.firstMessage = co_await readHandshakeMessage(*context.frames, kFirstMessageTimeout);
    if (!*alive)
        throw ProtocolError("closed");
    const HandshakeKind kind = validateFirstMessage(context.firstMessage);
    context.deviceId = textFromDevice(context.firstMessage["id"].get_ref<const std::string&>());

    auto branch = branches_.find(kind);
    if (branch == branches_.end() || !branch->second)
        throw ProtocolError("unexpected hello");
    std::shared_ptr<HandshakeBranch> keepAlive = branch->second;
    std::shared_ptr<ControlConnection> connection = co_await keepAlive->run(context);
    try {
        co_await exchangeInformation(*connection, hostInfo, infoTimeout_);
    } catch (...) {
        connection->close();
        throw;
    }
    co_return connection;
}

void HostServer::establish(std::shared_ptr<ControlConnection> connection) {
    if (connection->isClosed())
        return;
    connections_.push_back(connection);
    emit changed();
    ControlConnection* raw = connection.get();
    connection->subscribe(
        [this, raw](const ControlMessage& message) {
            if (messageHandler_)
                messageHandler_(*raw, message);
        },
        [this, raw] { connectionEnded(raw); });
}

void HostServer::connectionEnded(ControlConnection* connection) {
    emit connectionClosed(*connection);
    std::erase_if(connections_, [connection](const auto& c) { return c.get() == connection; });
    emit changed();
}

bool HostServer::isConnected(const QString& deviceId) const {
    return std::any_of(connections_.begin(), connections_.end(),
                       [&](const auto& connection) { return connection->deviceId() == deviceId; });
}

void HostServer::closeDevice(const QString& deviceId) {
    for (auto& connection : std::vector(connections_)) {
        if (connection->deviceId() == deviceId)
            connection->close();
    }
    emit changed();
}

QCoro::Task<> HostServer::disconnectDevice(QString deviceId) {
    std::vector<std::shared_ptr<ControlConnection>> closing;
    for (const auto& connection : connections_) {
        if (connection->deviceId() == deviceId)
            closing.push_back(connection);
    }
    for (const auto& connection : closing)
        co_await connection->closeWithNotice();
}

void HostServer::setHandshakeBranch(HandshakeKind kind, std::shared_ptr<HandshakeBranch> branch) {
    branches_[kind] = std::move(branch);
}

}  // namespace qv
