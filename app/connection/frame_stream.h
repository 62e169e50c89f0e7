#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <chrono>
#include <optional>
#include <string>

#include "protocol/frame_reader.h"

namespace qv {

// The frames arriving on one socket. Frames are cut from the buffered bytes
// only when someone asks, so a limit raised after a message applies to the
// frames that follow it even when they arrived in the same chunk.
//
// A peek and the next read share one pending frame: the approval watcher can
// see that the device sent something without taking it away from the reader.
class FrameStream : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNoTimeout{-1};

    explicit FrameStream(QTcpSocket* socket, QObject* parent = nullptr);

    FrameReader& reader() { return reader_; }

    // Next frame payload. Throws ProtocolError: "closed" at the end of data,
    // "timeout" when the time passes, or the reader's own error.
    QCoro::Task<SharedBytes> read(std::chrono::milliseconds timeout = kNoTimeout);

    // Waits until a frame is there or the data has ended, without consuming
    // anything. False when the time passed first.
    QCoro::Task<bool> peek(std::chrono::milliseconds timeout = kNoTimeout);

    // Ends the data as if the peer had closed (the host closed the socket itself).
    void end();

    bool hasEnded() const { return ended_ || error_.has_value(); }

    // True when a frame is waiting (it stays for the next read) or the data ended.
    bool frameReadyOrEnded() { return fillPending() || hasEnded(); }

signals:
    void changed();

private:
    void receive();
    bool fillPending();
    QCoro::Task<bool> waitForChange(std::chrono::steady_clock::time_point deadline, bool bounded);

    QPointer<QTcpSocket> socket_;
    FrameReader reader_;
    std::optional<SharedBytes> pending_;
    std::optional<std::string> error_;
    bool ended_ = false;
};

}  // namespace qv
