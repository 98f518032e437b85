#pragma once
// What the benchmark reads back from a recording: its frame count, the flashes of the scene in its picture,
// the beeps in its sound, and decoded pictures for the x264 floor.
#include <string>
#include <vector>

struct AVFrame;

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

// `count` decoded YUV 4:2:0 pictures from `fromSeconds` on (the caller frees them with av_frame_free).
std::vector<AVFrame*> decodePictures(const std::string& path, double fromSeconds, int count);

}  // namespace bench
