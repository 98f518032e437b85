#pragma once
// The encoding a recording cannot avoid: x264 alone, with the recorder's preset, bit rate, key-frame
// interval and threads, on pictures already in YUV 4:2:0, fed at the frame rate. Answers the process CPU
// seconds it took per second of pictures (negative when x264 would not open).
#include <vector>

struct AVFrame;

namespace bench {
double x264Floor(const std::vector<AVFrame*>& pictures, double fps, double seconds, double kbps);
}
