// Sound levels: the per-sample filter, peaks of known sines, the level and its routing to the bars and the wave.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/VLVoiceFilter.h"

using namespace metering;

namespace {

std::vector<uint8_t> bytesOf(const std::vector<int32_t>& samples) {
  std::vector<uint8_t> out(samples.size() * 4);
  if (!samples.empty()) std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

// Interleaved stereo sine of 1 kHz at 44.1 kHz, amplitude a of full scale.
capture::SampleBuffer sine(double a, int bits, bool isFloat, int frames = 2048) {
  capture::SampleBuffer b;
  b.mediaType = capture::MediaType::Audio;
  b.audioFormat = {44100, 2, bits, isFloat, false};
  for (int i = 0; i < frames; ++i) {
    const double v = a * std::sin(2 * M_PI * 1000 * i / 44100.0);
    for (int ch = 0; ch < 2; ++ch) {
      if (isFloat) {
        const float f = float(v);
        b.audioData.insert(b.audioData.end(), reinterpret_cast<const uint8_t*>(&f),
                           reinterpret_cast<const uint8_t*>(&f) + 4);
      } else if (bits == 16) {
        const int16_t s = int16_t(std::lround(v * 32767));
        b.audioData.insert(b.audioData.end(), reinterpret_cast<const uint8_t*>(&s),
                           reinterpret_cast<const uint8_t*>(&s) + 2);
      } else {
        const int32_t s = int32_t(std::llround(v * 2147483647.0));
        b.audioData.insert(b.audioData.end(), reinterpret_cast<const uint8_t*>(&s),
                           reinterpret_cast<const uint8_t*>(&s) + 4);
      }
    }
  }
  return b;
}

}  // namespace

TEST(VLVoiceFilter, MaxValueIsTheLargestMagnitudeIn64Bits) {
  struct Case {
    std::vector<int32_t> values;
    int64_t max;
  } cases[] = {
      {{}, 0},
      {{0, -(1 << 30)}, int64_t(1) << 30},
      {{INT32_MIN}, int64_t(1) << 31},
      {{INT32_MAX, -5}, INT32_MAX},
      {{3, -7, 5}, 7},
  };
  VLVoiceFilter filter;
  for (const auto& c : cases) EXPECT_EQ(filter.maxValueInArray(c.values.data(), c.values.size()), c.max);
}

TEST(VLVoiceFilter, FilteredSamplesAreScaledToHalfTheHeight) {
  std::vector<uint8_t> data = bytesOf({0, INT32_MAX, INT32_MIN, -(1 << 30)});
  data.insert(data.end(), {1, 2, 3});  // a trailing part shorter than a sample is ignored
  const std::vector<double> v = VLVoiceFilter::filteredSamplesForSize(QSizeF(100, 68), data);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], 0);
  EXPECT_NEAR(v[1], 33.99999998, 1e-8);
  EXPECT_EQ(v[2], 34) << "full-scale negative sample";
  EXPECT_EQ(v[3], 17);
  EXPECT_TRUE(VLVoiceFilter::filteredSamplesForSize(QSizeF(0, 68), {1, 2, 3}).empty());
  EXPECT_TRUE(VLVoiceFilter::filteredSamplesForSize(QSizeF(0, 68), {}).empty());
}

TEST(Metering, LevelsOfKnownBuffers) {
  struct Case {
    const char* what;
    std::vector<int32_t> samples;
    double height;
    float level;
    float volum;
  } cases[] = {
      {"silence", {0, 0, 0, 0}, 68, 0.5f, 0.5f / 34},
      {"no samples", {}, 68, 0.5f, 0.5f / 34},
      {"full scale positive", {INT32_MAX}, 68, 34.0f, 1.0f},
      {"full scale negative", {0, INT32_MIN}, 68, 34.0f, 1.0f},
      {"peak in the last sample of any channel", {0, 5, -3, -(1 << 30)}, 68, 17.0f, 0.5f},
      {"quarter of the height for other heights", {0, -(1 << 30)}, 100, 25.0f, 25.0f / 34},
      {"very quiet stays at the floor", {1000}, 68, 0.5f, 0.5f / 34},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = bytesOf(c.samples);
    const int64_t peak = peakMagnitude(data.data(), data.size());
    LevelContext ctx;
    ctx.scaleHeight = c.height;
    const LevelUpdate u = levelUpdateForPeak(peak, ctx);
    EXPECT_EQ(u.level, c.level) << c.what;
    EXPECT_EQ(u.volum, c.volum) << c.what;
  }
  EXPECT_EQ(levelForPeak(int64_t(1) << 31, std::nan("")), 0.5f);
}

TEST(Metering, SineLevelsInEverySampleFormat) {
  struct Case {
    double amplitude;
    int bits;
    bool isFloat;
  } cases[] = {
      {1.0, 32, false}, {0.5, 32, false}, {0.25, 32, false}, {0.5, 32, true}, {0.1, 32, true}, {0.5, 16, false},
  };
  for (const auto& c : cases) {
    const LevelUpdate u = levelUpdateForPeak(peakMagnitude(sine(c.amplitude, c.bits, c.isFloat)), LevelContext{});
    EXPECT_NEAR(u.volum, c.amplitude, c.amplitude * 0.003) << c.amplitude << " bits " << c.bits;
  }
  capture::SampleBuffer picture;
  picture.mediaType = capture::MediaType::Video;
  EXPECT_EQ(peakMagnitude(picture), 0) << "a picture buffer gives the lowest level";
}

TEST(Metering, BarsFollowTheRecordSourceAndSoundSource) {
  constexpr float v = 0.5f;  // a peak of 2^30 at height 68
  const std::optional<float> none;
  struct Case {
    int video, audio;
    std::optional<float> progress, system, mic;
  } cases[] = {
      {0, 0, v, none, none}, {1, 3, v, none, none}, {2, 1, v, none, none},
      {3, 0, none, v, 0.0f}, {3, 1, none, 0.0f, v}, {3, 2, none, v, v},
      {3, 3, none, 0.0f, 0.0f}, {3, 9, none, 0.0f, 0.0f},
      {5, 0, none, none, none},
  };
  for (const auto& c : cases) {
    LevelContext ctx;
    ctx.recordVideoType = c.video;
    ctx.recordAudioType = c.audio;
    const LevelUpdate u = levelUpdateForPeak(int64_t(1) << 30, ctx);
    EXPECT_TRUE(u.apply);
    EXPECT_EQ(u.progressView, c.progress) << c.video << "/" << c.audio;
    EXPECT_EQ(u.systemProgress, c.system) << c.video << "/" << c.audio;
    EXPECT_EQ(u.micphoneProgress, c.mic) << c.video << "/" << c.audio;
    EXPECT_FALSE(u.waveColumn);
  }
}

TEST(Metering, WaveColumnsEnterBeforeTheLastColumn) {
  // The wave's column list, simulated with ids; 0 is the column made with the list.
  std::vector<int> columns = {10, 11, 0};
  LevelContext ctx;
  ctx.recordVideoType = 4;
  ctx.hasWaveView = true;
  for (int id = 1; id <= 4; ++id) {
    ctx.waveColumnCount = columns.size();
    ctx.status = id % 4;
    const LevelUpdate u = levelUpdateForPeak(0, ctx);
    ASSERT_TRUE(u.apply && u.waveColumn);
    if (u.waveColumn->removeFirst) columns.erase(columns.begin());
    columns.insert(columns.begin() + long(u.waveColumn->insertIndex), id);
    EXPECT_EQ(u.waveColumn->point_y, 0.5f);
    EXPECT_EQ(u.waveColumn->isRecording, ctx.status == 1 || ctx.status == 3) << "status " << ctx.status;
    EXPECT_EQ(u.waveColumn->strokeWidth, 1.0f);
    EXPECT_EQ(u.waveColumn->blendMode, 0);
    EXPECT_EQ(u.progressView, 0.5f / 34);
  }
  EXPECT_EQ(columns, (std::vector<int>{3, 4, 0})) << "oldest out, newest just left of the last, length kept";

  ctx.waveColumnCount = 1;
  const LevelUpdate one = levelUpdateForPeak(0, ctx);
  EXPECT_FALSE(one.waveColumn->removeFirst) << "a list of one column grows to two";
  EXPECT_EQ(one.waveColumn->insertIndex, 0u);

  ctx.waveColumnCount = 0;
  EXPECT_EQ(levelUpdateForPeak(0, ctx).waveColumn->insertIndex, 0u) << "an empty list takes the column";

  ctx.hasWaveView = false;
  EXPECT_FALSE(levelUpdateForPeak(int64_t(1) << 30, ctx).apply) << "no wave view: not even the bar";
  ctx.hasWaveView = true;
  ctx.waveIsLocked = true;
  EXPECT_FALSE(levelUpdateForPeak(int64_t(1) << 30, ctx).apply) << "a drawing wave drops the buffer";
}
