#include "MediaFile.h"

#include <cmath>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

namespace bench {
namespace {

// Decodes every frame of the file's stream of that type, in presentation order; fn answers false to stop.
bool decodeStream(const std::string& path, AVMediaType type, const std::function<bool(AVFrame*, double)>& fn) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = false;
  AVCodecContext* dec = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const AVCodec* codec = nullptr;
  const int index = avformat_find_stream_info(fmt, nullptr) >= 0 ? av_find_best_stream(fmt, type, -1, -1, &codec, 0) : -1;
  if (index >= 0) dec = avcodec_alloc_context3(codec);
  if (dec) dec->thread_count = 0;  // as many as the machine has
  if (dec && avcodec_parameters_to_context(dec, fmt->streams[index]->codecpar) >= 0 &&
      avcodec_open2(dec, codec, nullptr) >= 0) {
    ok = true;
    const AVRational tb = fmt->streams[index]->time_base;
    bool more = true;
    auto drain = [&] {
      while (more && avcodec_receive_frame(dec, frame) >= 0) {
        const int64_t ts = frame->best_effort_timestamp;
        more = fn(frame, ts == AV_NOPTS_VALUE ? NAN : double(ts) * av_q2d(tb));
        av_frame_unref(frame);
      }
    };
    while (more && av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) drain();
      av_packet_unref(pkt);
    }
    if (more && avcodec_send_packet(dec, nullptr) >= 0) drain();
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return ok;
}

// Mean of every 8th luma sample of every 8th row, 0..255.
double meanLuma(const AVFrame* f) {
  double sum = 0;
  long n = 0;
  for (int y = 0; y < f->height; y += 8)
    for (int x = 0; x < f->width; x += 8, ++n) sum += f->data[0][long(y) * f->linesize[0] + x];
  return n ? sum / double(n) : 0;
}

}  // namespace

VideoCount countVideoFrames(const std::string& path) {
  VideoCount c;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return c;
  const int index = avformat_find_stream_info(fmt, nullptr) >= 0
                        ? av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                        : -1;
  if (index >= 0) {
    AVPacket* pkt = av_packet_alloc();
    const AVRational tb = fmt->streams[index]->time_base;
    int64_t first = INT64_MAX, last = INT64_MIN, lastDuration = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == index) {
        ++c.frames;
        if (pkt->pts != AV_NOPTS_VALUE) {
          first = std::min(first, pkt->pts);
          if (pkt->pts >= last) {
            last = pkt->pts;
            lastDuration = pkt->duration;
          }
        }
      }
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (c.frames > 0 && last >= first) c.seconds = double(last + lastDuration - first) * av_q2d(tb);
    c.ok = true;
  }
  avformat_close_input(&fmt);
  return c;
}

std::vector<double> flashTimes(const std::string& path) {
  std::vector<double> out;
  bool white = false;
  double previous = NAN;
  decodeStream(path, AVMEDIA_TYPE_VIDEO, [&](AVFrame* f, double t) {
    const bool now = meanLuma(f) > 180;
    if (now && !white && !std::isnan(previous)) out.push_back((previous + t) / 2);
    white = now;
    previous = t;
    return true;
  });
  return out;
}

std::vector<double> beepTimes(const std::string& path) {
  std::vector<double> out;
  double lastLoud = -1e9;
  decodeStream(path, AVMEDIA_TYPE_AUDIO, [&](AVFrame* f, double t) {
    if (f->format != AV_SAMPLE_FMT_FLTP) return false;
    const int channels = f->ch_layout.nb_channels;
    for (int i = 0; i < f->nb_samples; ++i) {
      float peak = 0;
      for (int ch = 0; ch < channels; ++ch) peak = std::max(peak, std::fabs(reinterpret_cast<const float*>(f->data[ch])[i]));
      if (peak <= 0.1f) continue;
      const double at = t + double(i) / f->sample_rate;
      if (at - lastLoud >= 0.3) out.push_back(at);
      lastLoud = at;
    }
    return true;
  });
  return out;
}

}  // namespace bench
