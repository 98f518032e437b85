#pragma once
// The x264 preset a recording is encoded with, chosen when the encoder opens from the pixel rate and the
// cores the process may run on, so that encoding keeps at least 1.5 x real time.
#include <string>

namespace media_encoder {

struct PresetChoice {
  const char* preset;  // "veryfast", "superfast" or "ultrafast"
  int threads;         // x264's thread count
};

// Pixels a second one x264 thread encodes at each preset (a 2020s desktop core, measured at 1080p and 4K).
inline constexpr double kVeryfastPixelsPerThread = 40e6;
inline constexpr double kSuperfastPixelsPerThread = 64e6;
inline constexpr double kUltrafastPixelsPerThread = 120e6;
inline constexpr double kHeadroom = 1.5;  // encoding at least this much faster than real time
inline constexpr int kMaxPresetThreads = 8;

// `cores`: the CPUs this process may use. One of them is left to the capture, conversion and muxing
// threads where there are more than two; at most eight run x264.
PresetChoice choosePreset(int width, int height, double fps, int cores);

// The CPUs of the process's affinity mask (what `taskset` allows), at least 1.
int usableCores();

}  // namespace media_encoder
