#pragma once
// The encoding a recording cannot avoid: x264 alone, set up as the library sets it up (preset, bit rate,
// key-frame interval, threads, look-ahead), on pictures already in YUV 4:2:0, fed at the frame rate.
#include <string>
#include <vector>

struct AVFrame;

namespace bench {
// `count` pictures of the display's root window (the default display: none given) taken at the frame rate, converted to YUV 4:2:0 (BT.709,
// limited range, as the recorder converts); the caller frees them with av_frame_free.
std::vector<AVFrame*> grabPictures(int count, double fps, const std::string& display = {});
struct FloorRun {
  bool ok = false;
  double cpuPerSecond = 0;  // process CPU seconds per second of pictures
  int frames = 0;
  int threads = 0, lookahead = 0;  // x264's, as the library opens it
  // Pictures sent when as many frame intervals as the recorder's encoder queue holds had passed since they
  // were due: the recorder would have dropped them (here they are encoded all the same).
  int late = 0;
  // ffmpeg's ssim filter on the decoded stream against the pictures it was encoded from (luma and all
  // planes, over the first kSsimFrames frames); -1: not measured.
  double ssimY = -1, ssimAll = -1;
};
inline constexpr int kSsimFrames = 300;
// `preset`: the one the recorder chooses for these pictures (the library logs it). `scratch`: a folder for
// the SSIM's files (the encoded stream and the pictures, removed after).
FloorRun x264Floor(const std::vector<AVFrame*>& pictures, double fps, double seconds, double kbps,
                   const std::string& preset, const std::string& scratch);
}
