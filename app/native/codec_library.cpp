#include "app/native/codec_library.h"

#include <QLoggingCategory>

#include "app/native/library_path.h"

namespace qv {

Q_LOGGING_CATEGORY(lcCodec, "qv.codec")

CodecLibrary::CodecLibrary(QString path) : path_(std::move(path)) {}

bool CodecLibrary::load() {
    if (loaded_)
        return true;
    if (failed_)
        return false;
    library_.setFileName(path_.isEmpty() ? libraryPath(kFileName) : path_);
    if (library_.load()) {
        create_ = reinterpret_cast<Create>(library_.resolve("qv_opus_enc_create"));
        encode_ = reinterpret_cast<Encode>(library_.resolve("qv_opus_encode"));
        destroy_ = reinterpret_cast<Destroy>(library_.resolve("qv_opus_enc_destroy"));
        // The decoder is never used here; its presence says the library is whole.
        const bool whole = create_ && encode_ && destroy_ && library_.resolve("qv_opus_dec_create");
        if (whole) {
            loaded_ = true;
            return true;
        }
    }
    qCWarning(lcCodec) << "the Opus library is not usable:" << library_.errorString();
    failed_ = true;
    return false;
}

std::unique_ptr<OpusEncoder> CodecLibrary::createEncoder() {
    if (!load())
        return nullptr;
    qv_opus_handle* handle = create_(48000, 2, 128000);
    if (!handle)
        return nullptr;
    return std::unique_ptr<OpusEncoder>(new OpusEncoder(*this, handle));
}

OpusEncoder::~OpusEncoder() {
    library_.destroy_(handle_);
}

std::optional<Bytes> OpusEncoder::encode(const std::int16_t* pcm, int frameSamples) {
    Bytes packet(CodecLibrary::kMaxPacket);
    const std::int32_t length =
        library_.encode_(handle_, pcm, frameSamples, packet.data(), std::int32_t(packet.size()));
    if (length < 0)
        return std::nullopt;
    packet.resize(std::size_t(length));
    return packet;
}

}  // namespace qv
