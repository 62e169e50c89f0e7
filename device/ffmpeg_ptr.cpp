#include "device/ffmpeg_ptr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace qv::device {

void FfmpegDeleter::operator()(AVCodecContext* context) const {
    avcodec_free_context(&context);
}
void FfmpegDeleter::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}
void FfmpegDeleter::operator()(AVPacket* packet) const {
    av_packet_free(&packet);
}
void FfmpegDeleter::operator()(SwsContext* scaler) const {
    sws_freeContext(scaler);
}

}  // namespace qv::device
