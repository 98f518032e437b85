#pragma once
// The x264 preset a recording is encoded with, chosen when the encoder opens from the pixel rate and the
// cores the process may run on, so that encoding keeps at least 1.5 x real time.
#include <string>

namespace media_encoder {

struct PresetChoice {
  const char* preset;  // "veryfast", "superfast" or "ultrafast"
  int threads;         // x264's thread count
};

// Pixels a second one x264 thread encodes at each preset (a 2020s desktop core, measured at 1080p and 4K;
// "veryfast" as the library sustains it at 1080p with the threads its delay bound leaves).
inline constexpr double kVeryfastPixelsPerThread = 21e6;
inline constexpr double kSuperfastPixelsPerThread = 64e6;
inline constexpr double kUltrafastPixelsPerThread = 120e6;
inline constexpr double kHeadroom = 1.5;  // encoding at least this much faster than real time
inline constexpr int kMaxPresetThreads = 8;

// `cores`: the CPUs this process may use. One of them is left to the capture, conversion and muxing
// threads where there are more than two; at most eight run x264.
PresetChoice choosePreset(int width, int height, double fps, int cores);

// What x264 holds before a frame comes out is lost when the process is killed: the frames in its threads,
// its b-frames and its look-ahead. These are bounded to about this much of the recording.
inline constexpr double kMaxEncoderDelaySeconds = 0.3;

struct EncoderDelay {
  int threads;    // x264's thread count, at most the one asked
  int lookahead;  // x264's rc-lookahead (sync-lookahead is 0)
  int frames;     // frames held before the first comes out
};

// Frames held = (threads - 1) + (b-frames + 1) + the look-ahead beyond the b-frames; the threads are kept as
// far as the bound allows, then the look-ahead up to the preset's own.
EncoderDelay limitDelay(const char* preset, int threads, double fps);

// The whole x264 set-up of a recording: the preset chosen for the cores, its threads and look-ahead bounded
// by the delay (the preset chosen again where fewer threads are left), and the x264-params that apply them.
struct X264Setup {
  PresetChoice choice;
  EncoderDelay delay;
  std::string params() const { return "sync-lookahead=0:rc-lookahead=" + std::to_string(delay.lookahead); }
};
X264Setup x264Setup(int width, int height, double fps, int cores);

// The CPUs of the process's affinity mask (what `taskset` allows), at least 1.
int usableCores();

}  // namespace media_encoder
