// The library's inner rules, tested on their own: the x264 preset for a pixel rate and the cores at hand,
// and the conversion at push, which must give the same pixels as converting the frame whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BgraConverter.h"
#include "FrameCopier.h"
#include "PresetChoice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

using namespace media_encoder;

TEST(PresetChoice, EncodesAtLeastOneAndAHalfTimesRealTime) {
  struct Case {
    int width, height;
    double fps;
    int cores;
    std::string preset;
    int threads;
  };
  const Case cases[] = {
      {1920, 1080, 30, 15, "veryfast", 8},  {1920, 1080, 60, 8, "superfast", 8},
      {3840, 2160, 30, 15, "superfast", 8}, {3840, 2160, 30, 8, "superfast", 8},
      {3840, 2160, 60, 15, "ultrafast", 8}, {2560, 1440, 60, 8, "superfast", 8},
      {1280, 720, 30, 1, "superfast", 1},   {640, 480, 30, 1, "veryfast", 1},
      {1920, 1080, 30, 2, "superfast", 2},  {7680, 4320, 60, 4, "ultrafast", 4},
  };
  for (const Case& c : cases) {
    const PresetChoice p = choosePreset(c.width, c.height, c.fps, c.cores);
    EXPECT_EQ(p.preset, c.preset) << c.width << "x" << c.height << "@" << c.fps << " on " << c.cores;
    EXPECT_EQ(p.threads, c.threads) << c.width << "x" << c.height << "@" << c.fps << " on " << c.cores;
  }
  EXPECT_GE(usableCores(), 1);
}

namespace {

// Frames the real x264 takes before its first packet comes out, with the settings the library gives it.
int framesHeldByX264(const char* preset, const EncoderDelay& d) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return -1;
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = 320;
  enc->height = 240;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->time_base = {1, 1000};
  enc->framerate = {30, 1};
  enc->gop_size = 60;
  enc->bit_rate = 1000000;
  enc->thread_count = d.threads;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "preset", preset, 0);
  av_dict_set(&opts, "x264-params", ("sync-lookahead=0:rc-lookahead=" + std::to_string(d.lookahead)).c_str(), 0);
  int held = -1;
  if (avcodec_open2(enc, codec, &opts) >= 0) {
    AVFrame* f = av_frame_alloc();
    f->format = enc->pix_fmt;
    f->width = enc->width;
    f->height = enc->height;
    av_frame_get_buffer(f, 0);
    AVPacket* pkt = av_packet_alloc();
    for (int i = 0; i < 60 && held < 0; i++) {
      av_frame_make_writable(f);
      for (int p = 0; p < 3; p++) std::memset(f->data[p], (i * 7 + p * 50) & 255, size_t(f->linesize[p]) * (p ? 120 : 240));
      f->pts = i * 33;
      avcodec_send_frame(enc, f);
      if (avcodec_receive_packet(enc, pkt) == 0) held = i;
    }
    av_packet_free(&pkt);
    av_frame_free(&f);
  }
  av_dict_free(&opts);
  avcodec_free_context(&enc);
  return held;
}

}  // namespace

// What x264 holds is lost with the process: at most about 0.3 s of frames, as the real encoder confirms.
TEST(PresetChoice, EncoderDelayIsBoundedInTime) {
  struct Case {
    const char* preset;
    int threads;
    double fps;
    int expectThreads, expectLookahead;
  };
  const Case cases[] = {
      {"veryfast", 8, 30, 6, 3},  {"veryfast", 8, 60, 8, 10}, {"veryfast", 8, 20, 3, 3},
      {"superfast", 8, 30, 6, 0}, {"ultrafast", 8, 30, 8, 0}, {"ultrafast", 8, 20, 6, 0},
      {"veryfast", 2, 30, 2, 7},  {"veryfast", 1, 5, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " on " + std::to_string(c.threads) + " at " + std::to_string(c.fps));
    const EncoderDelay d = limitDelay(c.preset, c.threads, c.fps);
    EXPECT_EQ(d.threads, c.expectThreads);
    EXPECT_EQ(d.lookahead, c.expectLookahead);
    // Only one thread and the b-frames themselves may go beyond the bound.
    if (d.threads > 1) {
      EXPECT_LE(d.frames / c.fps, kMaxEncoderDelaySeconds + 1e-9);
    }
    EXPECT_EQ(framesHeldByX264(c.preset, d), d.frames);
  }
}

TEST(ConversionAtPush, GivesTheSamePlanesAsAWholeFrameConversion) {
  struct Case {
    int width, height, padBytes;
  };
  std::mt19937 random(7);
  FrameCopier copier(2);
  for (const Case c : {Case{1920, 1080, 0}, Case{1281, 721, 12}, Case{2, 2, 0}, Case{3, 3, 4}, Case{640, 37, 64}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const size_t stride = size_t(c.width) * 4 + c.padBytes;
    std::vector<uint8_t> bgra(stride * c.height);
    for (auto& b : bgra) b = static_cast<uint8_t>(random());
    AVFrame* whole = av_frame_alloc();
    whole->format = 0;  // AV_PIX_FMT_YUV420P
    whole->width = evenUp(c.width);
    whole->height = evenUp(c.height);
    ASSERT_GE(av_frame_get_buffer(whole, 64), 0);
    convertBgra(bgra.data(), stride, c.width, c.height, whole);

    const int w = evenUp(c.width), h = evenUp(c.height);
    std::vector<uint8_t> planes(size_t(w) * h * 3 / 2, 0xEE);
    uint8_t* y = planes.data();
    uint8_t* u = y + size_t(w) * h;
    uint8_t* v = u + size_t(w / 2) * (h / 2);
    copier.convert(bgra.data(), stride, c.width, c.height, y, w, u, w / 2, v, w / 2);
    for (int row = 0; row < h; row++)
      ASSERT_EQ(std::memcmp(y + size_t(w) * row, whole->data[0] + size_t(whole->linesize[0]) * row, w), 0) << row;
    for (int row = 0; row < h / 2; row++) {
      ASSERT_EQ(std::memcmp(u + size_t(w / 2) * row, whole->data[1] + size_t(whole->linesize[1]) * row, w / 2), 0);
      ASSERT_EQ(std::memcmp(v + size_t(w / 2) * row, whole->data[2] + size_t(whole->linesize[2]) * row, w / 2), 0);
    }
    av_frame_free(&whole);
  }
}

// Every pixel against the BT.709 limited-range formula in floating point (within one step of rounding),
// at widths that leave every remainder of the vector loop and its scalar tail, on random pixels and the
// extremes.
TEST(Conversion, FollowsTheBt709FormulaAtEveryWidth) {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  std::mt19937 random(11);
  for (int width : {1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 50, 63, 64, 65, 1922}) {
    for (int height : {1, 2, 3, 5}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      const size_t stride = size_t(width) * 4 + 8;
      std::vector<uint8_t> bgra(stride * height);
      for (auto& b : bgra) {
        const uint32_t r = random();
        b = r % 4 == 0 ? 0 : r % 4 == 1 ? 255 : static_cast<uint8_t>(r >> 8);
      }
      const int w = evenUp(width), h = evenUp(height);
      std::vector<uint8_t> planes(size_t(w) * h * 3 / 2);
      uint8_t* y = planes.data();
      uint8_t* u = y + size_t(w) * h;
      uint8_t* v = u + size_t(w / 2) * (h / 2);
      convertBgraRowPairs(bgra.data(), stride, width, height, y, w, u, w / 2, v, w / 2, 0, h / 2);
      // The pixel at (x, y) of the padded picture: the last column and row repeat.
      auto channel = [&](int px, int py, int c) {
        return double(bgra[size_t(std::min(py, height - 1)) * stride + size_t(std::min(px, width - 1)) * 4 + c]);
      };
      for (int py = 0; py < h; py++)
        for (int px = 0; px < w; px++) {
          const double luma = kr * channel(px, py, 2) + kg * channel(px, py, 1) + kb * channel(px, py, 0);
          ASSERT_NEAR(y[size_t(py) * w + px], 16 + luma * 219 / 255, 0.51) << px << "," << py;
        }
      for (int py = 0; py < h / 2; py++)
        for (int px = 0; px < w / 2; px++) {
          double b = 0, g = 0, r = 0;
          for (int k = 0; k < 4; k++) {
            b += channel(2 * px + k % 2, 2 * py + k / 2, 0) / 4;
            g += channel(2 * px + k % 2, 2 * py + k / 2, 1) / 4;
            r += channel(2 * px + k % 2, 2 * py + k / 2, 2) / 4;
          }
          const double luma = kr * r + kg * g + kb * b;
          ASSERT_NEAR(u[size_t(py) * (w / 2) + px], 128 + (b - luma) / (2 * (1 - kb)) * 224 / 255, 0.51) << px;
          ASSERT_NEAR(v[size_t(py) * (w / 2) + px], 128 + (r - luma) / (2 * (1 - kr)) * 224 / 255, 0.51) << px;
        }
    }
  }
}
