#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "app/native/codec_library.h"
#include "protocol/bytes.h"
#include "protocol/control_message.h"

namespace qv {

class ControlConnection;
class EventChannel;
class MethodChannel;

// The PC's sound for every device that asked for it: one capture in the
// runner and one Opus encoder serve all listeners. A listener that asked for
// Opus (and could get it) receives 10 ms Opus packets; any other receives the
// captured 48 kHz stereo 16-bit blocks unchanged.
class AudioPipeline : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr int kFrameSamples = 480;  // 10 ms per channel
    static constexpr std::size_t kFrameBytes = kFrameSamples * kChannels * 2;

    // `capture` and `frames` are the runner's; without them nothing is captured.
    AudioPipeline(CodecLibrary& codecs, MethodChannel* capture, EventChannel* frames);
    ~AudioPipeline() override;

    void handleStart(ControlConnection& connection, const ControlMessage& message);
    void handleStop(ControlConnection& connection);
    // A connection ended: it stops listening.
    void leave(ControlConnection& connection);

    bool capturing() const { return subscribed_; }
    std::size_t listenerCount() const { return listeners_.size(); }

    // The six bytes of the audio format message.
    static Bytes formatMessage(bool opus);

private:
    struct Listener {
        std::shared_ptr<ControlConnection> connection;
        bool opus = false;
    };

    Listener* find(const ControlConnection& connection);
    void startCapturing();
    void stopCapturing();
    void deliver(const QVariant& event);
    std::vector<Bytes> encode(const QByteArray& block);

    CodecLibrary& codecs_;
    MethodChannel* capture_;
    EventChannel* frames_;
    std::vector<Listener> listeners_;
    std::unique_ptr<OpusEncoder> encoder_;
    Bytes accumulated_;
    bool subscribed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
