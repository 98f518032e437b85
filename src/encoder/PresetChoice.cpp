#include "PresetChoice.h"

#include <sched.h>

#include <algorithm>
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

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace media_encoder
