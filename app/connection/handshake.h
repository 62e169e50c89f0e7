#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QString>
#include <QTcpSocket>
#include <chrono>
#include <functional>
#include <memory>

#include "app/connection/admission_control.h"
#include "app/connection/frame_stream.h"
#include "app/util/delete_later.h"
#include "protocol/json_util.h"

namespace qv {

class ControlConnection;

enum class HandshakeKind { Pair, Hello };

inline constexpr int kProtocolVersion = 3;
inline constexpr std::chrono::seconds kFirstMessageTimeout{3};
inline constexpr std::chrono::seconds kNextMessageTimeout{10};

// Everything a handshake branch works with. The socket stays owned here until
// a branch hands it to the connection it creates.
struct HandshakeContext {
    HandshakeId id = 0;
    QtOwned<QTcpSocket> socket;
    std::shared_ptr<FrameStream> frames;
    QHostAddress peer;
    QString addressKey;
    Json firstMessage;
    QString deviceId;
    // Handshakes waiting for the user are never evicted to make room.
    std::function<void(bool)> markAwaitingApproval;
    // Whether this peer may pair, decided when the socket was admitted (before
    // its first message), so a pause or cool-down that starts or ends while
    // the first message is on its way does not change the answer.
    bool pairingAllowed = false;
};

// Pairing and the reconnect proof plug in here: each reads from the context,
// and either returns the connection built from its two direction keys or throws.
class HandshakeBranch {
public:
    virtual ~HandshakeBranch() = default;
    // Called for every admitted socket before its first message is read.
    virtual void admitted(HandshakeContext&) {}
    virtual QCoro::Task<std::shared_ptr<ControlConnection>> run(HandshakeContext& context) = 0;
};

// Checks the members every first message carries; throws ProtocolError with
// "bad id", "version" or "unexpected hello".
HandshakeKind validateFirstMessage(const Json& message);

QCoro::Task<Json> readHandshakeMessage(FrameStream& frames, std::chrono::milliseconds timeout);

// Writes one plaintext handshake frame; false when the socket refused it.
bool writeHandshakeMessage(QTcpSocket& socket, const Json& message);

// Waits until what was written has left (at most a second), so a refusal
// reaches the device before its socket is destroyed.
QCoro::Task<> flushHandshake(QTcpSocket& socket);

}  // namespace qv
