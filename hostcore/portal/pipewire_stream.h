#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "capture.h"
#include "linux/unique_fd.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct spa_hook;
struct spa_pod;
struct spa_buffer;

namespace qvhc {

// What the stream's thread hands to the capture: the newest picture (BGRA,
// tightly packed, cropped as the producer asked) and the newest cursor.
struct StreamMailbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    bool freshPicture = false;
    bool cursorVisible = false;
    int32_t cursorX = 0;  // stream coordinates of the hotspot
    int32_t cursorY = 0;
    CursorShape cursor;
    bool freshCursor = false;
    bool failed = false;
};

// Consumes one PipeWire video node on a PipeWire thread loop of its own,
// asking for 32-bit RGB in memory the process can map (MemFd or plain
// memory; no DMA-BUF), the crop region and the cursor as metadata.
class PipeWireStream {
public:
    PipeWireStream() = default;
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // Connects to the node through the remote fd; false with a reason.
    bool start(UniqueFd remote, uint32_t node, StreamMailbox* mailbox, std::string* why);
    void stop();

    // For the stream's callbacks (C functions of this file).
    void onFormat(const spa_pod* param);
    void onProcess();
    void onState(int state);

private:
    void takePicture(const spa_buffer* buffer);
    void takeCursor(const spa_buffer* buffer);

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook* listener_ = nullptr;
    StreamMailbox* mailbox_ = nullptr;
    uint32_t format_ = 0;  // spa_video_format
    int32_t formatWidth_ = 0;
    int32_t formatHeight_ = 0;
    bool streamed_ = false;
};

}  // namespace qvhc
