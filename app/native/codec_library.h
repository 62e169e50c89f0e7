#pragma once

#include <QLibrary>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "protocol/bytes.h"
#include "qv_opus.h"

namespace qv {

class CodecLibrary;

// One Opus encoder of the codec library; destroyed with the library's own call.
class OpusEncoder {
public:
    ~OpusEncoder();
    OpusEncoder(const OpusEncoder&) = delete;
    OpusEncoder& operator=(const OpusEncoder&) = delete;

    // Encodes one frame of interleaved 16-bit PCM (frameSamples per channel);
    // the packet, or nothing when libopus refused.
    std::optional<Bytes> encode(const std::int16_t* pcm, int frameSamples);

private:
    friend class CodecLibrary;
    OpusEncoder(CodecLibrary& library, qv_opus_handle* handle)
        : library_(library), handle_(handle) {}

    CodecLibrary& library_;
    qv_opus_handle* handle_;
};

// The Opus wrapper library, loaded by file name at the first request for an
// encoder. A library that is missing or lacks an export is given up on for the
// rest of the process: audio is then offered without Opus.
class CodecLibrary {
public:
    static constexpr const char* kFileName = "libqv_opus.so";
    static constexpr int kMaxPacket = 4000;

    // `path` overrides where the library is looked for (tests).
    explicit CodecLibrary(QString path = {});

    // A 48 kHz stereo encoder at 128 kbit/s, or nothing without a usable library.
    std::unique_ptr<OpusEncoder> createEncoder();

    bool failed() const { return failed_; }

private:
    friend class OpusEncoder;
    using Create = decltype(&qv_opus_enc_create);
    using Encode = decltype(&qv_opus_encode);
    using Destroy = decltype(&qv_opus_enc_destroy);

    bool load();

    QString path_;
    QLibrary library_;
    bool loaded_ = false;
    bool failed_ = false;
    Create create_ = nullptr;
    Encode encode_ = nullptr;
    Destroy destroy_ = nullptr;
};

}  // namespace qv
