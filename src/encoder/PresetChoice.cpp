#include "PresetChoice.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace media_encoder {

PresetChoice choosePreset(int width, int height, double fps, int cores) {
  const int threads = std::clamp(cores, 1, kMaxPresetThreads);
  const int encoding = cores > 2 ? std::min(cores - 1, kMaxPresetThreads) : threads;
  const double need = double(std::max(width, 1)) * std::max(height, 1) * (fps > 0 ? fps : 30) * kHeadroom;
  const char* preset = "ultrafast";
  if (need <= encoding * kVeryfastPixelsPerThread)
    preset = "veryfast";
  else if (need <= encoding * kSuperfastPixelsPerThread)
    preset = "superfast";
  return {preset, threads};
}

EncoderDelay limitDelay(const char* preset, int threads, double fps) {
  const bool ultrafast = std::strcmp(preset, "ultrafast") == 0;
  const int bframes = ultrafast ? 0 : 3;
  const int presetLookahead = std::strcmp(preset, "veryfast") == 0 ? 10 : 0;
  const int bound = std::max(1, int(std::floor(kMaxEncoderDelaySeconds * (fps > 0 ? fps : 30))));
  const int fixed = bframes + 1;
  const int t = std::clamp(bound - fixed + 1, 1, std::max(threads, 1));
  const int spare = std::max(0, bound - (t - 1) - fixed);
  const int lookahead = presetLookahead > 0 ? std::min(presetLookahead, bframes + spare) : 0;
  return {t, lookahead, (t - 1) + fixed + std::max(0, lookahead - bframes)};
}

X264Setup x264Setup(int width, int height, double fps, int cores) {
  PresetChoice choice = choosePreset(width, height, fps, cores);
  EncoderDelay delay = limitDelay(choice.preset, choice.threads, fps);
  if (delay.threads < choice.threads) {
    choice = choosePreset(width, height, fps, delay.threads);
    delay = limitDelay(choice.preset, choice.threads, fps);
  }
  return {choice, delay};
}

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace media_encoder
