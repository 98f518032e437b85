#pragma once
// Decodes recordings for the end-to-end tests: a picture at a time, the sound as mono samples, the frame
// rate of the time stamps. The stream list and lengths come from mediaprobe (tests/encoder).
#include <QImage>

#include <string>
#include <vector>

namespace decoded {

// The frame rate the picture's time stamps keep: one over the median step between them (0 with fewer than
// two frames). Frames stamped at capture time keep it through a little jitter and the odd late frame.
double steadyFrameRate(const std::string& path);

// The first decoded picture whose time is at or after `seconds` (the last one when the file ends before),
// as RGB32; null when nothing decodes.
QImage pictureAt(const std::string& path, double seconds);

struct Sound {
  int sampleRate = 0;
  std::vector<float> mono;  // the channels averaged, full scale 1.0
};
Sound sound(const std::string& path);

// Largest magnitude of the samples.
float peak(const std::vector<float>& samples);

}  // namespace decoded
