#include "ffmpeg/ffmpeg_ptr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace qv::ffmpeg {

void Deleter::operator()(AVBufferRef* buffer) const {
    av_buffer_unref(&buffer);
}
void Deleter::operator()(AVCodecContext* context) const {
    avcodec_free_context(&context);
}
void Deleter::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}
void Deleter::operator()(AVPacket* packet) const {
    av_packet_free(&packet);
}
void Deleter::operator()(SwsContext* scaler) const {
    sws_freeContext(scaler);
}
void Deleter::operator()(AVFormatContext* format) const {
    avio_closep(&format->pb);
    avformat_free_context(format);
}

}  // namespace qv::ffmpeg
