#include "engine/VLVoiceFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPowMinus32 = 2.3283064365386963e-10;
constexpr int64_t kFullScale = int64_t(1) << 31;

int64_t magnitude(int32_t s) { return s < 0 ? -int64_t(s) : int64_t(s); }

int32_t sampleAt(const uint8_t* data, size_t i) {
  int32_t s;
  std::memcpy(&s, data + i * 4, 4);
  return s;
}

}  // namespace

std::vector<double> VLVoiceFilter::filteredSamplesForSize(const QSizeF& size, const std::vector<uint8_t>& data) {
  return VLVoiceFilter().filteredSamplesForSize(size, data.data(), data.size());
}

std::vector<double> VLVoiceFilter::filteredSamplesForSize(const QSizeF& size, const uint8_t* data,
                                                          size_t length) const {
  const size_t n = data ? length / 4 : 0;
  const double scale = size.height() * kTwoPowMinus32;
  std::vector<double> out;
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    const int32_t s = sampleAt(data, k);
    out.push_back(static_cast<double>(maxValueInArray(&s, 1)) * scale);
  }
  return out;
}

int64_t VLVoiceFilter::maxValueInArray(const int32_t* values, uint64_t count) const {
  int64_t best = 0;
  for (uint64_t i = 0; values && i < count; ++i) best = std::max(best, magnitude(values[i]));
  return best;
}

namespace metering {

int64_t peakMagnitude(const uint8_t* data, size_t length) {
  if (!data) return 0;
  int64_t best = 0;
  for (size_t k = 0, n = length / 4; k < n; ++k) best = std::max(best, magnitude(sampleAt(data, k)));
  return best;
}

int64_t peakMagnitude(const capture::SampleBuffer& buffer) {
  if (buffer.mediaType != capture::MediaType::Audio || buffer.audioData.empty()) return 0;
  const uint8_t* data = buffer.audioData.data();
  const size_t length = buffer.audioData.size();
  const capture::AudioFormat& f = buffer.audioFormat;
  if (f.isFloat && f.bitsPerChannel == 32) {
    float best = 0;
    for (size_t k = 0, n = length / 4; k < n; ++k) {
      float s;
      std::memcpy(&s, data + k * 4, 4);
      if (std::isfinite(s)) best = std::max(best, std::fabs(s));
    }
    return static_cast<int64_t>(std::llround(std::min(best, 1.0f) * double(kFullScale)));
  }
  if (!f.isFloat && f.bitsPerChannel == 16) {
    int64_t best = 0;
    for (size_t k = 0, n = length / 2; k < n; ++k) {
      int16_t s;
      std::memcpy(&s, data + k * 2, 2);
      best = std::max(best, s < 0 ? -int64_t(s) : int64_t(s));
    }
    return best << 16;
  }
  return peakMagnitude(data, length);
}

float levelForPeak(int64_t peak, double scaleHeight) {
  const float p = static_cast<float>(static_cast<double>(peak) * (scaleHeight * kTwoPowMinus32));
  if (std::isnan(p)) return kLowestLevel;
  return std::max(kLowestLevel, p);
}

LevelUpdate levelUpdateForPeak(int64_t peak, const LevelContext& c) {
  LevelUpdate u;
  if (c.waveIsLocked) return u;
  if (c.recordVideoType == 4 && !c.hasWaveView) return u;
  u.apply = true;
  u.level = levelForPeak(peak, c.scaleHeight);
  u.volum = u.level / kLevelDivisor;
  switch (c.recordVideoType) {
    case 4: {
      WaveColumn col;
      size_t count = c.waveColumnCount;
      col.removeFirst = count >= 2;
      if (col.removeFirst) --count;
      // Before the last column; an empty list takes the column at its start.
      col.insertIndex = count > 0 ? count - 1 : 0;
      col.point_y = u.level;
      col.isRecording = c.status == 1 || c.status == 3;
      u.waveColumn = col;
      u.progressView = u.volum;
      break;
    }
    case 3: {
      const bool system = c.recordAudioType == 0 || c.recordAudioType == 2;
      const bool mic = c.recordAudioType == 1 || c.recordAudioType == 2;
      u.systemProgress = system ? u.volum : 0.0f;
      u.micphoneProgress = mic ? u.volum : 0.0f;
      break;
    }
    case 0:
    case 1:
    case 2:
      u.progressView = u.volum;
      break;
    default:
      break;
  }
  return u;
}

}  // namespace metering
