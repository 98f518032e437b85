#include "Floor.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <chrono>
#include <cmath>
#include <thread>

#include <xcb/xcb.h>

#include "PresetChoice.h"
#include "Process.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace bench {

std::vector<AVFrame*> grabPictures(int count, double fps, const std::string& display) {
  std::vector<AVFrame*> out;
  xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return out;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const int w = screen->width_in_pixels, h = screen->height_in_pixels;
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (sws) {
    const int* coefs = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, coefs, 1, coefs, 0, 0, 1 << 16, 1 << 16);
  }
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  for (int i = 0; sws && i < count; ++i) {
    std::this_thread::sleep_until(t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / fps)));
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, uint16_t(w), uint16_t(h), ~0u), nullptr);
    if (!img) break;
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f, 64) >= 0 && xcb_get_image_data_length(img) >= w * h * 4) {
      const uint8_t* src[4] = {xcb_get_image_data(img), nullptr, nullptr, nullptr};
      const int stride[4] = {w * 4, 0, 0, 0};
      sws_scale(sws, src, stride, 0, h, f->data, f->linesize);
      out.push_back(f);
    } else {
      av_frame_free(&f);
    }
    std::free(img);
  }
  sws_freeContext(sws);
  xcb_disconnect(c);
  return out;
}

namespace {

// x264's closing statistics come through FFmpeg's log at the info level, above the benchmark's log level.
std::mutex ssimMutex;
double ssimSeen = -1;

void ssimLog(void* avcl, int level, const char* fmt, va_list args) {
  char line[512];
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(line, sizeof line, fmt, copy);
  va_end(copy);
  if (const char* at = std::strstr(line, "SSIM Mean Y:")) {
    std::lock_guard<std::mutex> lock(ssimMutex);
    ssimSeen = std::atof(at + std::strlen("SSIM Mean Y:"));
  }
  if (level <= av_log_get_level()) av_log_default_callback(avcl, level, fmt, args);
}

}  // namespace

FloorRun x264Floor(const std::vector<AVFrame*>& pictures, double fps, double seconds, double kbps,
                   const std::string& preset) {
  FloorRun run;
  if (pictures.empty()) return run;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return run;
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
  enc->thread_count = std::clamp(media_encoder::usableCores(), 1, 8);
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "preset", preset.c_str(), 0);
  av_dict_set(&opts, "forced-idr", "1", 0);
  av_dict_set(&opts, "x264-params", "ssim=1", 0);
  const int rc = avcodec_open2(enc, codec, &opts);
  av_dict_free(&opts);
  if (rc < 0) {
    avcodec_free_context(&enc);
    return run;
  }
  // The recorder's encoder queues up to 128 MB of pictures in 4:2:0, 3 to 64 of them.
  const double pictureBytes = 1.5 * enc->width * enc->height;
  const double queued = std::clamp(std::floor(double(128 << 20) / pictureBytes), 3.0, 64.0);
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
    const auto due = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / fps));
    if (Clock::now() - due > std::chrono::duration<double>(queued / fps)) ++run.late;
    std::this_thread::sleep_until(due);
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
  {
    std::lock_guard<std::mutex> lock(ssimMutex);
    ssimSeen = -1;
  }
  av_log_set_callback(ssimLog);
  avcodec_free_context(&enc);  // x264 prints its statistics as it closes
  av_log_set_callback(av_log_default_callback);
  {
    std::lock_guard<std::mutex> lock(ssimMutex);
    run.ssim = ssimSeen;
  }
  run.ok = true;
  run.cpuPerSecond = cpu / seconds;
  run.frames = total;
  return run;
}

}  // namespace bench
