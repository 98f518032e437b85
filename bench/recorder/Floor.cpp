#include "Floor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "Process.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace bench {

double x264Floor(const std::vector<AVFrame*>& pictures, double fps, double seconds, double kbps) {
  if (pictures.empty()) return -1;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return -1;
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  const AVRational rate = av_d2q(fps, 1001000);
  enc->width = pictures[0]->width;
  enc->height = pictures[0]->height;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->framerate = rate;
  enc->time_base = av_inv_q(rate);
  enc->gop_size = std::max(1, static_cast<int>(std::lround(2 * fps)));
  enc->bit_rate = static_cast<int64_t>(kbps * 1000);
  enc->color_range = AVCOL_RANGE_MPEG;
  enc->colorspace = AVCOL_SPC_BT709;
  enc->color_primaries = AVCOL_PRI_BT709;
  enc->color_trc = AVCOL_TRC_BT709;
  enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  enc->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "preset", "veryfast", 0);
  av_dict_set(&opts, "forced-idr", "1", 0);
  const int rc = avcodec_open2(enc, codec, &opts);
  av_dict_free(&opts);
  if (rc < 0) {
    avcodec_free_context(&enc);
    return -1;
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(enc, pkt) >= 0) av_packet_unref(pkt);
  };
  using Clock = std::chrono::steady_clock;
  const int total = static_cast<int>(std::lround(seconds * fps));
  const double cpu0 = selfCpuSeconds();
  const auto t0 = Clock::now();
  for (int i = 0; i < total; ++i) {
    std::this_thread::sleep_until(t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / fps)));
    av_frame_ref(frame, pictures[size_t(i) % pictures.size()]);
    frame->pts = i;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(enc, frame) >= 0) drain();
    av_frame_unref(frame);
  }
  avcodec_send_frame(enc, nullptr);
  drain();
  const double cpu = selfCpuSeconds() - cpu0;
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&enc);
  return cpu / seconds;
}

}  // namespace bench
