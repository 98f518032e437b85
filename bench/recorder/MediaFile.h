#pragma once
// What the benchmark reads back from a recording: its frame count, the flashes of the scene in its picture,
// and the beeps in its sound.
#include <string>
#include <vector>

namespace bench {

struct VideoCount {
  bool ok = false;
  long frames = 0;
  double seconds = 0;  // from the first picture's time to the last one's end
};
VideoCount countVideoFrames(const std::string& path);

// Times (s) at which the picture turned white: midway between the last dark picture and the first white
// one, as the flash came somewhere between them.
std::vector<double> flashTimes(const std::string& path);
// Times (s) at which the sound rose above its quiet after at least 0.3 s of it.
std::vector<double> beepTimes(const std::string& path);

}  // namespace bench
