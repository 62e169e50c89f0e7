#include "app/audio/audio_pipeline.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cstring>

#include "app/audio/audio_request.h"
#include "app/connection/control_connection.h"
#include "app/util/event_channel.h"
#include "app/util/method_channel.h"
#include "protocol/message_type.h"

namespace qv {

Q_LOGGING_CATEGORY(lcAudio, "qv.audio")


AudioPipeline::AudioPipeline(CodecLibrary& codecs, MethodChannel* capture, EventChannel* frames)
    : codecs_(codecs), capture_(capture), frames_(frames) {}

AudioPipeline::~AudioPipeline() {
    *alive_ = false;
    if (subscribed_)
        stopCapturing();
}

Bytes AudioPipeline::formatMessage(bool opus) {
    return Bytes{0x80, 0xBB, 0x00, 0x00, kChannels, static_cast<std::uint8_t>(opus ? 1 : 0)};
}

AudioPipeline::Listener* AudioPipeline::find(const ControlConnection& connection) {
    for (Listener& listener : listeners_) {
        if (listener.connection.get() == &connection)
            return &listener;
    }
    return nullptr;
}

void AudioPipeline::handleStart(ControlConnection& connection, const ControlMessage& message) {
    Listener* listener = find(connection);
    if (!listener) {
        listeners_.push_back({connection.shared_from_this(), false});
        listener = &listeners_.back();
    }
    bool useOpus = false;
    if (asksForOpus(message.payload.span())) {
        // A failed creation is tried again at the next request.
        if (!encoder_)
            encoder_ = codecs_.createEncoder();
        useOpus = encoder_ != nullptr;
    }
    listener->opus = useOpus;
    connection.send(msg::kAudioFormat, formatMessage(useOpus));
    startCapturing();
}

void AudioPipeline::handleStop(ControlConnection& connection) {
    connection.dropQueued({msg::kAudioData});
    leave(connection);
}

void AudioPipeline::leave(ControlConnection& connection) {
    const auto before = listeners_.size();
    std::erase_if(listeners_, [&](const Listener& l) { return l.connection.get() == &connection; });
    if (listeners_.size() != before && listeners_.empty())
        stopCapturing();
}

void AudioPipeline::startCapturing() {
    if (subscribed_)
        return;
    std::weak_ptr<bool> alive = alive_;
    subscribed_ = frames_ && frames_->listen([this, alive](const QVariant& event) {
        if (!alive.expired())
            deliver(event);
    });
    const MethodResult started =
        capture_ ? capture_->callRunner(QStringLiteral("start")) : MethodResult::notImplemented();
    if (!subscribed_ || !started.ok() || started.value != QVariant(true)) {
        qCWarning(lcAudio) << "the PC's sound cannot be captured here";
        stopCapturing();
    }
}

void AudioPipeline::stopCapturing() {
    if (subscribed_ && frames_)
        frames_->cancel();
    subscribed_ = false;
    if (capture_)
        capture_->callRunner(QStringLiteral("stop"));
}

void AudioPipeline::deliver(const QVariant& event) {
    if (event.typeId() != QMetaType::QByteArray)
        return;
    const QByteArray block = event.toByteArray();
    const bool anyOpus =
        std::any_of(listeners_.begin(), listeners_.end(), [](const Listener& l) { return l.opus; });
    const std::vector<Bytes> packets = anyOpus ? encode(block) : std::vector<Bytes>{};
    const ByteSpan raw(reinterpret_cast<const std::uint8_t*>(block.constData()), block.size());
    // Sending never closes a connection here, so the list stays as it is.
    for (const Listener& listener : listeners_) {
        if (!listener.opus) {
            listener.connection->send(msg::kAudioData, raw);
            continue;
        }
        for (const Bytes& packet : packets)
            listener.connection->send(msg::kAudioData, packet);
    }
}

std::vector<Bytes> AudioPipeline::encode(const QByteArray& block) {
    accumulated_.insert(accumulated_.end(), block.begin(), block.end());
    std::vector<Bytes> packets;
    std::size_t offset = 0;
    std::int16_t frame[kFrameSamples * kChannels];
    while (accumulated_.size() - offset >= kFrameBytes) {
        // Little-endian samples, as they come from the capture.
        for (std::size_t i = 0; i < std::size(frame); ++i) {
            const std::uint8_t* at = accumulated_.data() + offset + 2 * i;
            frame[i] = static_cast<std::int16_t>(at[0] | (at[1] << 8));
        }
        if (std::optional<Bytes> packet = encoder_->encode(frame, kFrameSamples))
            packets.push_back(std::move(*packet));
        offset += kFrameBytes;
    }
    accumulated_.erase(accumulated_.begin(), accumulated_.begin() + offset);
    return packets;
}

}  // namespace qv
