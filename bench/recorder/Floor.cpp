#include "Floor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// ffmpeg's ssim filter on `stream` (H.264, Annex B) against `pictures` (repeated in order, as they were
// encoded), frame by frame in presentation order: the luma and overall SSIM of the first kSsimFrames frames.
void measureSsim(const std::string& stream, const std::vector<AVFrame*>& pictures, double fps, const std::string& scratch,
                 FloorRun& run) {
  const std::string raw = scratch + "/ssim-source.yuv", log = scratch + "/ssim.log";
  const int w = pictures[0]->width, h = pictures[0]->height;
  if (FILE* f = std::fopen(raw.c_str(), "wb")) {
    for (const AVFrame* p : pictures)
      for (int plane = 0; plane < 3; ++plane) {
        const int pw = plane ? w / 2 : w, ph = plane ? h / 2 : h;
        for (int y = 0; y < ph; ++y) std::fwrite(p->data[plane] + size_t(y) * p->linesize[plane], 1, size_t(pw), f);
      }
    std::fclose(f);
  }
  const std::string size = std::to_string(w) + "x" + std::to_string(h), rate = std::to_string(fps);
  Child c = spawn({"ffmpeg", "-hide_banner", "-nostdin", "-f", "h264", "-r", rate, "-i", stream, "-f", "rawvideo",
                   "-pix_fmt", "yuv420p", "-s", size, "-r", rate, "-stream_loop", "-1", "-i", raw, "-lavfi",
                   "[0:v]setpts=N[a];[1:v]setpts=N[b];[a][b]ssim=shortest=1", "-frames:v", std::to_string(kSsimFrames), "-f", "null", "-"},
                  {}, "/dev/null", log);
  if (c && reap(c).exitedOk) {
    const std::string text = readFile(log);
    const size_t at = text.rfind("SSIM Y:");
    if (at != std::string::npos) {
      run.ssimY = std::atof(text.c_str() + at + 7);
      const size_t all = text.find("All:", at);
      if (all != std::string::npos) run.ssimAll = std::atof(text.c_str() + all + 4);
    }
  }
  std::remove(raw.c_str());
  std::remove(log.c_str());
}

}  // namespace

FloorRun x264Floor(const std::vector<AVFrame*>& pictures, double fps, double seconds, double kbps,
                   const std::string& preset, const std::string& scratch) {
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
  // The library's own set-up for these pictures: its threads, look-ahead and sync-lookahead 0, as
  // media_encoder::x264Setup gives them (for another preset than its choice, that preset's delay bound).
  const media_encoder::X264Setup setup = media_encoder::x264Setup(enc->width, enc->height, fps, media_encoder::usableCores());
  const media_encoder::EncoderDelay delay =
      preset == setup.choice.preset
          ? setup.delay
          : media_encoder::limitDelay(preset.c_str(), std::clamp(media_encoder::usableCores(), 1, media_encoder::kMaxPresetThreads), fps);
  enc->thread_count = delay.threads;
  const std::string params = media_encoder::X264Setup{setup.choice, delay}.params();
  run.threads = delay.threads;
  run.lookahead = delay.lookahead;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "preset", preset.c_str(), 0);
  av_dict_set(&opts, "forced-idr", "1", 0);
  av_dict_set(&opts, "x264-params", params.c_str(), 0);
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
  // The stream is kept for the SSIM, measured once the timing is over (the first frames only: what the
  // filter compares).
  std::string stream;
  int kept = 0;
  auto drain = [&] {
    while (avcodec_receive_packet(enc, pkt) >= 0) {
      if (kept++ < kSsimFrames + 16) stream.append(reinterpret_cast<const char*>(pkt->data), size_t(pkt->size));
      av_packet_unref(pkt);
    }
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
  avcodec_free_context(&enc);
  const std::string streamPath = scratch + "/ssim-stream.h264";
  if (FILE* f = std::fopen(streamPath.c_str(), "wb")) {
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::fclose(f);
    measureSsim(streamPath, pictures, fps, scratch, run);
  }
  std::remove(streamPath.c_str());
  run.ok = true;
  run.cpuPerSecond = cpu / seconds;
  run.frames = total;
  return run;
}

}  // namespace bench
