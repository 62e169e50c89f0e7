#include "portal/pipewire_stream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace qvhc {

namespace {

// Large enough for any cursor a desktop draws (mutter's are at most 384 px).
constexpr int32_t kCursorMaxSide = 384;

constexpr size_t cursorMetaSize(int32_t side) {
    return sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + size_t(side) * side * 4;
}

void initialisePipeWire() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    if (id == SPA_PARAM_Format && param) {
        static_cast<PipeWireStream*>(data)->onFormat(param);
    }
}

void onProcess(void* data) {
    static_cast<PipeWireStream*>(data)->onProcess();
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
    static_cast<PipeWireStream*>(data)->onState(state);
}

const pw_stream_events kEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.param_changed = onParamChanged;
    e.process = onProcess;
    e.state_changed = onStateChanged;
    return e;
}();

bool redFirst(uint32_t format) {
    return format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA;
}

// One row into BGRA: as it is, or with red and blue swapped.
void copyRow(const uint8_t* from, uint8_t* to, int32_t width, bool swap) {
    if (!swap) {
        std::memcpy(to, from, size_t(width) * 4);
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = from[3];
        from += 4;
        to += 4;
    }
}

}  // namespace

PipeWireStream::~PipeWireStream() {
    stop();
}

bool PipeWireStream::start(UniqueFd remote, uint32_t node, StreamMailbox* mailbox,
                           std::string* why) {
    initialisePipeWire();
    mailbox_ = mailbox;
    loop_ = pw_thread_loop_new("qv-capture", nullptr);
    if (!loop_) {
        *why = "PipeWire's thread loop could not be made";
        return false;
    }
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (!context_ || pw_thread_loop_start(loop_) < 0) {
        *why = "PipeWire's context could not be made";
        stop();
        return false;
    }
    pw_thread_loop_lock(loop_);
    // The core owns the fd from here on.
    const int fd = remote.get();
    core_ = pw_context_connect_fd(context_, fd, nullptr, 0);
    if (core_) {
        (void)remote.release();
    }
    bool connected = false;
    if (core_) {
        stream_ = pw_stream_new(core_, "Quorlaven Host capture",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                  "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    }
    if (stream_) {
        listener_ = new spa_hook{};
        pw_stream_add_listener(stream_, listener_, &kEvents, this);
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_rectangle defaultSize{1920, 1080};
        const spa_rectangle minSize{1, 1};
        const spa_rectangle maxSize{16384, 16384};
        // No rate of our own: the producer's fastest, so the graph never
        // caps the picture rate the device asked for; the session paces.
        const spa_fraction defaultRate{0, 1};
        const spa_fraction minRate{0, 1};
        const spa_fraction maxRate{1000, 1};
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                   SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
            SPA_FORMAT_VIDEO_framerate,
            SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
        connected = pw_stream_connect(stream_, PW_DIRECTION_INPUT, node,
                                      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                                   PW_STREAM_FLAG_MAP_BUFFERS),
                                      params, 1) == 0;
    }
    pw_thread_loop_unlock(loop_);
    if (!connected) {
        *why = "the screen's PipeWire stream could not be connected";
        stop();
        return false;
    }
    return true;
}

void PipeWireStream::stop() {
    // Disconnected while the loop still runs, so the producer hears that its
    // consumer left instead of finding the connection gone.
    if (loop_ && (stream_ || core_)) {
        pw_thread_loop_lock(loop_);
        if (stream_) {
            pw_stream_disconnect(stream_);
            pw_stream_destroy(stream_);
            stream_ = nullptr;
        }
        if (core_) {
            pw_core_disconnect(core_);
            core_ = nullptr;
        }
        pw_thread_loop_unlock(loop_);
    }
    if (loop_) {
        pw_thread_loop_stop(loop_);
    }
    delete listener_;
    listener_ = nullptr;
    if (context_) {
        pw_context_destroy(context_);
        context_ = nullptr;
    }
    if (loop_) {
        pw_thread_loop_destroy(loop_);
        loop_ = nullptr;
    }
}

void PipeWireStream::onFormat(const spa_pod* param) {
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) {
        return;
    }
    format_ = info.format;
    formatWidth_ = int32_t(info.size.width);
    formatHeight_ = int32_t(info.size.height);

    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[4];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
    params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(int(cursorMetaSize(64)), int(cursorMetaSize(1)),
                                 int(cursorMetaSize(kCursorMaxSide)))));
    pw_stream_update_params(stream_, params, 4);
}

void PipeWireStream::onProcess() {
    // Only the newest buffer matters; older ones go straight back.
    pw_buffer* newest = nullptr;
    while (pw_buffer* b = pw_stream_dequeue_buffer(stream_)) {
        if (newest) {
            pw_stream_queue_buffer(stream_, newest);
        }
        newest = b;
    }
    if (!newest) {
        return;
    }
    streamed_ = true;
    takeCursor(newest->buffer);
    takePicture(newest->buffer);
    pw_stream_queue_buffer(stream_, newest);
}

void PipeWireStream::takePicture(const spa_buffer* buffer) {
    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) {
        return;
    }
    const spa_data& data = buffer->datas[0];
    // A buffer with no picture carries only a cursor move.
    if (!data.data || !data.chunk || data.chunk->size == 0 ||
        (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) || formatWidth_ <= 0) {
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = formatWidth_;
    int32_t height = formatHeight_;
    const auto* crop = static_cast<const spa_meta_region*>(
        spa_buffer_find_meta_data(buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
    if (crop && spa_meta_region_is_valid(crop)) {
        x = std::clamp(crop->region.position.x, 0, formatWidth_ - 1);
        y = std::clamp(crop->region.position.y, 0, formatHeight_ - 1);
        width = std::min(int32_t(crop->region.size.width), formatWidth_ - x);
        height = std::min(int32_t(crop->region.size.height), formatHeight_ - y);
    }
    const int32_t stride = data.chunk->stride > 0 ? data.chunk->stride : formatWidth_ * 4;
    const size_t needed =
        size_t(data.chunk->offset) + size_t(y + height - 1) * stride + size_t(x + width) * 4;
    if (width <= 0 || height <= 0 || needed > data.maxsize) {
        return;
    }
    const auto* base = static_cast<const uint8_t*>(data.data) + data.chunk->offset;
    const bool swap = redFirst(format_);
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->pixels.resize(size_t(width) * height * 4);
    for (int32_t row = 0; row < height; ++row) {
        copyRow(base + size_t(y + row) * stride + size_t(x) * 4,
                mailbox_->pixels.data() + size_t(row) * width * 4, width, swap);
    }
    mailbox_->width = width;
    mailbox_->height = height;
    mailbox_->freshPicture = true;
    mailbox_->changed.notify_all();
}

void PipeWireStream::takeCursor(const spa_buffer* buffer) {
    const auto* cursor = static_cast<const spa_meta_cursor*>(
        spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    if (!cursor) {
        return;
    }
    std::lock_guard lock(mailbox_->mutex);
    if (!spa_meta_cursor_is_valid(cursor)) {
        return;
    }
    mailbox_->cursorVisible = true;
    mailbox_->cursorX = cursor->position.x;
    mailbox_->cursorY = cursor->position.y;
    if (cursor->bitmap_offset < sizeof(spa_meta_cursor)) {
        return;
    }
    const auto* bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, const spa_meta_bitmap);
    if (bitmap->format == 0) {
        return;
    }
    if (bitmap->offset < sizeof(spa_meta_bitmap) || bitmap->size.width == 0) {
        mailbox_->cursorVisible = false;
        return;
    }
    const int32_t w = std::min<int32_t>(int32_t(bitmap->size.width), kCursorMaxSide);
    const int32_t h = std::min<int32_t>(int32_t(bitmap->size.height), kCursorMaxSide);
    const int32_t stride = bitmap->stride > 0 ? bitmap->stride : w * 4;
    const auto* pixels = SPA_PTROFF(bitmap, bitmap->offset, const uint8_t);
    CursorShape& shape = mailbox_->cursor;
    shape.width = w;
    shape.height = h;
    shape.hotspotX = cursor->hotspot.x;
    shape.hotspotY = cursor->hotspot.y;
    shape.pixels.resize(size_t(w) * h * 4);
    // The shape travels as R, G, B, A.
    const bool blueFirst =
        bitmap->format == SPA_VIDEO_FORMAT_BGRA || bitmap->format == SPA_VIDEO_FORMAT_BGRx;
    for (int32_t row = 0; row < h; ++row) {
        copyRow(pixels + size_t(row) * stride, shape.pixels.data() + size_t(row) * w * 4, w,
                blueFirst);
    }
    mailbox_->freshCursor = true;
}

void PipeWireStream::onState(int state) {
    if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && streamed_)) {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->failed = true;
        mailbox_->changed.notify_all();
    }
}

}  // namespace qvhc
