#include "MediaProbe.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace mediaprobe {

const Stream* Info::video() const {
  for (const Stream& s : streams)
    if (s.type == "video") return &s;
  return nullptr;
}

const Stream* Info::audio() const {
  for (const Stream& s : streams)
    if (s.type == "audio") return &s;
  return nullptr;
}

double Info::length() const {
  double l = duration;
  for (const Stream& s : streams) l = std::max(l, s.span);
  return l;
}

std::vector<std::string> topLevelBoxes(const std::string& path) {
  std::vector<std::string> boxes;
  std::ifstream f(path, std::ios::binary);
  uint8_t h[16];
  while (f.read(reinterpret_cast<char*>(h), 8)) {
    uint64_t size = (uint64_t(h[0]) << 24) | (uint64_t(h[1]) << 16) | (uint64_t(h[2]) << 8) | h[3];
    boxes.emplace_back(reinterpret_cast<char*>(h + 4), 4);
    uint64_t header = 8;
    if (size == 1) {
      if (!f.read(reinterpret_cast<char*>(h + 8), 8)) break;
      size = 0;
      for (int i = 8; i < 16; i++) size = (size << 8) | h[i];
      header = 16;
    }
    if (size == 0) break;  // to the end of the file
    if (size < header) break;
    f.seekg(static_cast<std::streamoff>(size - header), std::ios::cur);
  }
  return boxes;
}

std::optional<double> flvHeaderSeconds(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string head(4096, '\0');
  f.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(f.gcount()));
  const std::string key("\x00\x08" "duration" "\x00", 11);
  const size_t at = head.find(key);
  if (at == std::string::npos || at + 11 + 8 > head.size()) return std::nullopt;
  uint64_t bits = 0;
  for (int i = 0; i < 8; i++) bits = bits << 8 | uint8_t(head[at + 11 + i]);
  double seconds;
  std::memcpy(&seconds, &bits, sizeof seconds);
  return seconds;
}

Info probe(const std::string& path) {
  Info info;
  AVFormatContext* fc = nullptr;
  int rc = avformat_open_input(&fc, path.c_str(), nullptr, nullptr);
  if (rc < 0 || avformat_find_stream_info(fc, nullptr) < 0) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(rc, buf, sizeof buf);
    info.error = buf;
    avformat_close_input(&fc);
    return info;
  }
  info.opened = true;
  if (fc->duration != AV_NOPTS_VALUE && fc->duration > 0) info.duration = fc->duration / double(AV_TIME_BASE);
  std::vector<double> first(fc->nb_streams, std::numeric_limits<double>::max());
  std::vector<double> last(fc->nb_streams, std::numeric_limits<double>::lowest());
  std::vector<double> latest(fc->nb_streams, std::numeric_limits<double>::lowest());
  for (unsigned i = 0; i < fc->nb_streams; i++) {
    const AVCodecParameters* par = fc->streams[i]->codecpar;
    Stream s;
    s.type = par->codec_type == AVMEDIA_TYPE_VIDEO ? "video" : par->codec_type == AVMEDIA_TYPE_AUDIO ? "audio" : "other";
    s.codec = avcodec_get_name(par->codec_id);
    s.width = par->width;
    s.height = par->height;
    s.sampleRate = par->sample_rate;
    s.channels = par->ch_layout.nb_channels;
    s.headerFrames = fc->streams[i]->nb_frames;
    info.streams.push_back(s);
  }
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fc, pkt) >= 0) {
    const unsigned i = pkt->stream_index;
    const AVRational tb = fc->streams[i]->time_base;
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts != AV_NOPTS_VALUE) {
      const double t = ts * av_q2d(tb);
      first[i] = std::min(first[i], t);
      double d = pkt->duration * av_q2d(tb);
      // Some demuxers give picture packets no duration: count one frame at the stream's rate (its base rate:
      // the average is lower where frames are missing).
      const AVRational rate = fc->streams[i]->r_frame_rate.num ? fc->streams[i]->r_frame_rate : fc->streams[i]->avg_frame_rate;
      if (d <= 0 && fc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && rate.num > 0) d = 1 / av_q2d(rate);
      // The end of the latest packet (a picture's duration follows decode times, which jump where frames
      // are missing: another picture's end may lie beyond it).
      if (t >= latest[i]) {
        latest[i] = t;
        last[i] = t + d;
      }
    }
    info.streams[i].packets++;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  for (unsigned i = 0; i < fc->nb_streams; i++) {
    if (info.streams[i].packets && first[i] <= last[i]) {
      info.streams[i].start = first[i];
      info.streams[i].span = last[i] - first[i];
    }
  }
  avformat_close_input(&fc);
  return info;
}

namespace {

std::atomic<int> loggedErrors{0};
void countingLog(void* avcl, int level, const char* fmt, va_list vl) {
  if (level <= AV_LOG_ERROR) loggedErrors++;
  av_log_default_callback(avcl, level, fmt, vl);
}

struct VideoDecoder {
  AVFormatContext* fc = nullptr;
  AVCodecContext* dec = nullptr;
  int index = -1;
  explicit VideoDecoder(const std::string& path) {
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return;
    const AVCodec* codec = nullptr;
    if (avformat_find_stream_info(fc, nullptr) < 0) return;
    index = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0) return;
    dec = avcodec_alloc_context3(codec);
    if (!dec || avcodec_parameters_to_context(dec, fc->streams[index]->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0) {
      avcodec_free_context(&dec);
      index = -1;
    }
  }
  ~VideoDecoder() {
    avcodec_free_context(&dec);
    avformat_close_input(&fc);
  }
  bool ok() const { return dec != nullptr; }
};

}  // namespace

Decoded decodeVideo(const std::string& path) {
  Decoded d;
  loggedErrors = 0;
  av_log_set_callback(countingLog);
  {
    VideoDecoder v(path);
    if (v.ok()) {
      d.opened = true;
      const double tb = av_q2d(v.fc->streams[v.index]->time_base);
      AVPacket* pkt = av_packet_alloc();
      AVFrame* frame = av_frame_alloc();
      auto drain = [&] {
        int r;
        while ((r = avcodec_receive_frame(v.dec, frame)) >= 0) {
          const int64_t ts = frame->best_effort_timestamp;
          d.pts.push_back(ts == AV_NOPTS_VALUE ? 0 : ts * tb);
          d.frames++;
          av_frame_unref(frame);
        }
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) d.errors++;
      };
      while (av_read_frame(v.fc, pkt) >= 0) {
        if (pkt->stream_index == v.index) {
          if (avcodec_send_packet(v.dec, pkt) < 0) d.errors++;
          drain();
        }
        av_packet_unref(pkt);
      }
      avcodec_send_packet(v.dec, nullptr);
      drain();
      av_frame_free(&frame);
      av_packet_free(&pkt);
      if (!d.pts.empty()) {
        d.firstPts = *std::min_element(d.pts.begin(), d.pts.end());
        d.lastPts = *std::max_element(d.pts.begin(), d.pts.end());
      }
    }
  }
  av_log_set_callback(av_log_default_callback);
  d.errors += loggedErrors.load();
  return d;
}

std::optional<double> seekAndDecode(const std::string& path, double seconds) {
  VideoDecoder v(path);
  if (!v.ok()) return std::nullopt;
  const AVRational tb = v.fc->streams[v.index]->time_base;
  if (av_seek_frame(v.fc, v.index, int64_t(seconds / av_q2d(tb)), AVSEEK_FLAG_BACKWARD) < 0) return std::nullopt;
  std::optional<double> result;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (!result && av_read_frame(v.fc, pkt) >= 0) {
    if (pkt->stream_index == v.index && avcodec_send_packet(v.dec, pkt) >= 0 && avcodec_receive_frame(v.dec, frame) >= 0)
      result = frame->best_effort_timestamp * av_q2d(tb);
    av_packet_unref(pkt);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  return result;
}

namespace {

// Decodes the first video frame of the file and hands it, with its stream, to use.
bool withFirstFrame(const std::string& path, const std::function<void(const AVFrame*, const AVStream*)>& use) {
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return false;
  bool got = false;
  const AVCodec* codec = nullptr;
  int index = avformat_find_stream_info(fc, nullptr) >= 0
                  ? av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                  : -1;
  AVCodecContext* dec = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  if (dec && avcodec_parameters_to_context(dec, fc->streams[index]->codecpar) >= 0 && avcodec_open2(dec, codec, nullptr) >= 0) {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (!got && av_read_frame(fc, pkt) >= 0) {
      if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) got = avcodec_receive_frame(dec, frame) >= 0;
      av_packet_unref(pkt);
    }
    if (!got && avcodec_send_packet(dec, nullptr) >= 0) got = avcodec_receive_frame(dec, frame) >= 0;
    if (got) use(frame, fc->streams[index]);
    av_frame_free(&frame);
    av_packet_free(&pkt);
  }
  avcodec_free_context(&dec);
  avformat_close_input(&fc);
  return got;
}

}  // namespace

std::optional<Yuv> firstFrameSample(const std::string& path, int x, int y, int* width, int* height) {
  std::optional<Yuv> result;
  withFirstFrame(path, [&](const AVFrame* frame, const AVStream*) {
    if (frame->format != AV_PIX_FMT_YUV420P || x >= frame->width || y >= frame->height) return;
    result = Yuv{frame->data[0][y * frame->linesize[0] + x], frame->data[1][(y / 2) * frame->linesize[1] + x / 2],
                 frame->data[2][(y / 2) * frame->linesize[2] + x / 2]};
    if (width) *width = frame->width;
    if (height) *height = frame->height;
  });
  return result;
}

std::optional<Rgb> firstFrameRgb(const std::string& path, int x, int y, ColourTags* stream, ColourTags* frameTags) {
  std::optional<Rgb> result;
  withFirstFrame(path, [&](const AVFrame* frame, const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    if (stream) *stream = {par->color_range, par->color_primaries, par->color_trc, par->color_space};
    if (frameTags) *frameTags = {frame->color_range, frame->color_primaries, frame->color_trc, frame->colorspace};
    if (x >= frame->width || y >= frame->height) return;
    // Rows of a multiple of 64 pixels: swscale's vector code writes whole blocks past the end of a row.
    const int stride = (frame->width + 63) / 64 * 64 * 3;
    std::vector<uint8_t> rgb(size_t(stride) * frame->height + 64);
    SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     frame->width, frame->height, AV_PIX_FMT_RGB24,
                                     SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!sws) return;
    // As a player takes the picture: the matrix and range its tags name (swscale's BT.601 where none is set).
    const int* matrix = sws_getCoefficients(frame->colorspace);
    sws_setColorspaceDetails(sws, matrix, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {stride, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    const uint8_t* p = rgb.data() + size_t(y) * stride + size_t(x) * 3;
    result = Rgb{p[0], p[1], p[2]};
  });
  return result;
}

}  // namespace mediaprobe
