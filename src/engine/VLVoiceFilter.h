#pragma once
// Sound levels for the level bars and the sound wave.
//
// Threads: the capture queue that delivers a sound buffer only reads the buffer (peakMagnitude); everything
// else (the scale height, the level, the bar values, the wave columns) is decided on the main thread by
// levelUpdateForPeak, whose answer the recorder applies there.
#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/capture/SampleBuffer.h"

// Per-sample levels of 32-bit integer sound data, scaled to a height: |s| * H * 2^-32, so 0 .. H / 2.
class VLVoiceFilter {
 public:
  // Only size's height is used; a trailing part shorter than 4 bytes is ignored.
  static std::vector<double> filteredSamplesForSize(const QSizeF& size, const std::vector<uint8_t>& data);
  std::vector<double> filteredSamplesForSize(const QSizeF& size, const uint8_t* data, size_t length) const;
  // The largest magnitude among the values, 0 for none. 64 bits: the magnitude of -2^31 is 2^31.
  int64_t maxValueInArray(const int32_t* values, uint64_t count) const;
};

namespace metering {

// The sound wave view's design height; it scales the levels until the wave view exists.
constexpr double kVoiceWaveDesignHeight = 68.0;
// The level of a full-scale sample at the design height; the bars show level / 34.
constexpr float kLevelDivisor = 34.0f;
constexpr float kLowestLevel = 0.5f;

// Capture queue: the largest sample magnitude of a sound buffer, on the 32-bit integer scale (0 .. 2^31).
// 32-bit integer data is read as it is; 32-bit float and 16-bit integer data are brought to that scale.
// A buffer without sound data (a picture buffer) gives 0.
int64_t peakMagnitude(const capture::SampleBuffer& buffer);
// The same over raw 32-bit integer samples.
int64_t peakMagnitude(const uint8_t* data, size_t length);

// The level L: the larger of 0.5 and peak * H * 2^-32 (as float); a level that is not a number gives 0.5.
float levelForPeak(int64_t peak, double scaleHeight);

// What the main thread knows when a level arrives.
struct LevelContext {
  double scaleHeight = kVoiceWaveDesignHeight;  // the wave view's initialFrame height, 68 without one
  int recordVideoType = 0;  // 0 screen, 1 area, 2 window, 3 camera, 4 sound only
  int recordAudioType = 0;  // 0 system sound, 1 microphone, 2 both, 3 none
  int status = 0;           // 0 stopped, 1 recording, 2 paused, 3 recording after a resume
  bool hasWaveView = false;         // the wave view and its column list exist
  size_t waveColumnCount = 0;       // columns in its pointArray
  bool waveIsLocked = false;        // its islock flag
};

// A new VoiceStroke for the wave's pointArray.
struct WaveColumn {
  bool removeFirst = false;  // drop the oldest column first
  size_t insertIndex = 0;    // then insert here (before the last column)
  float point_y = 0;         // the level L
  bool isRecording = false;  // status 1 or 3
  float strokeWidth = 1.0f;
  int blendMode = 0;
};

struct LevelUpdate {
  bool apply = false;  // false: the buffer changes nothing, not even volum
  float level = kLowestLevel;
  float volum = kLowestLevel / kLevelDivisor;
  std::optional<float> progressView;
  std::optional<float> systemProgress;
  std::optional<float> micphoneProgress;
  std::optional<WaveColumn> waveColumn;  // insert it, then updateSampleData, then progressView
};

// Main thread: the level of one buffer and where it goes.
LevelUpdate levelUpdateForPeak(int64_t peak, const LevelContext& context);

}  // namespace metering
