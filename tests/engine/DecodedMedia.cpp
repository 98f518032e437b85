#include "DecodedMedia.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace decoded {
namespace {

// Opens the best stream of the type and hands each decoded frame to onFrame until it answers false.
void decode(const std::string& path, AVMediaType type, const std::function<bool(AVFrame*, AVStream*)>& onFrame) {
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return;
  const AVCodec* codec = nullptr;
  const int index = avformat_find_stream_info(fc, nullptr) >= 0 ? av_find_best_stream(fc, type, -1, -1, &codec, 0) : -1;
  AVCodecContext* dec = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  if (dec && avcodec_parameters_to_context(dec, fc->streams[index]->codecpar) >= 0 &&
      avcodec_open2(dec, codec, nullptr) >= 0) {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool more = true;
    auto drain = [&] {
      while (more && avcodec_receive_frame(dec, frame) >= 0) more = onFrame(frame, fc->streams[index]);
    };
    while (more && av_read_frame(fc, pkt) >= 0) {
      if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) drain();
      av_packet_unref(pkt);
    }
    if (more && avcodec_send_packet(dec, nullptr) >= 0) drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
  }
  avcodec_free_context(&dec);
  avformat_close_input(&fc);
}

QImage toImage(const AVFrame* f) {
  // swscale's vector code writes whole blocks past the end of a row: give it rows of a multiple of 64 pixels.
  QImage img((f->width + 63) / 64 * 64, f->height, QImage::Format_RGB32);
  SwsContext* sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws) return {};
  // As a player shows the picture: with the matrix and range its tags name.
  sws_setColorspaceDetails(sws, sws_getCoefficients(f->colorspace), f->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  uint8_t* dst[1] = {img.bits()};
  int stride[1] = {static_cast<int>(img.bytesPerLine())};
  sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
  sws_freeContext(sws);
  return img.copy(0, 0, f->width, f->height);
}

float sampleAt(const AVFrame* f, int channel, int i) {
  const int channels = f->ch_layout.nb_channels;
  const auto fmt = static_cast<AVSampleFormat>(f->format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const uint8_t* base = planar ? f->extended_data[channel] : f->extended_data[0];
  const int at = planar ? i : i * channels + channel;
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(base)[at];
    case AV_SAMPLE_FMT_DBL: return static_cast<float>(reinterpret_cast<const double*>(base)[at]);
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(base)[at] / 32768.0f;
    case AV_SAMPLE_FMT_S32: return static_cast<float>(reinterpret_cast<const int32_t*>(base)[at] / 2147483648.0);
    default: return 0;
  }
}

}  // namespace

double steadyFrameRate(const std::string& path) {
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return 0;
  std::vector<double> times;
  if (avformat_find_stream_info(fc, nullptr) >= 0) {
    const int index = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    while (index >= 0 && packet && av_read_frame(fc, packet) >= 0) {
      if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE)
        times.push_back(static_cast<double>(packet->pts) * av_q2d(fc->streams[index]->time_base));
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
  }
  avformat_close_input(&fc);
  if (times.size() < 2) return 0;
  std::sort(times.begin(), times.end());
  std::vector<double> steps;
  for (size_t i = 1; i < times.size(); ++i) steps.push_back(times[i] - times[i - 1]);
  std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
  const double median = steps[steps.size() / 2];
  return median > 0 ? 1.0 / median : 0;
}

QImage pictureAt(const std::string& path, double seconds) {
  QImage result;
  decode(path, AVMEDIA_TYPE_VIDEO, [&](AVFrame* f, AVStream* st) {
    result = toImage(f);
    const int64_t ts = f->best_effort_timestamp;
    return ts == AV_NOPTS_VALUE || ts * av_q2d(st->time_base) < seconds;
  });
  return result;
}

Sound sound(const std::string& path) {
  Sound s;
  decode(path, AVMEDIA_TYPE_AUDIO, [&](AVFrame* f, AVStream*) {
    s.sampleRate = f->sample_rate;
    const int channels = f->ch_layout.nb_channels;
    for (int i = 0; i < f->nb_samples; i++) {
      float sum = 0;
      for (int c = 0; c < channels; c++) sum += sampleAt(f, c, i);
      s.mono.push_back(channels ? sum / channels : 0);
    }
    return true;
  });
  return s;
}

float peak(const std::vector<float>& samples) {
  float p = 0;
  for (float x : samples) p = std::max(p, std::fabs(x));
  return p;
}

}  // namespace decoded
