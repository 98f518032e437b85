#pragma once
// Stamps of the buffers a sound server hands over: where each buffer's first sample was captured, on the
// system clock. Frames are counted from an anchor so that the stamps rise steadily even when the server hands
// over a backlog at once. Each buffer's arrival (its reading time less the reported latency and the frames
// read) is a noisy estimate of the same moment: the delivery makes it late, a wrong latency report early or
// late. The anchor follows the median of the arrivals' distance from the count, judged over a window of
// buffers, so that neither a first buffer that came in oddly, nor a device clock that runs a little fast or
// slow against the system clock, moves the stamps away from the sound for the life of a session. The stamps
// always rise.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture::pulse {

class SoundStamps {
 public:
  static constexpr size_t kFirstWindow = 8;  // buffers before the first correction
  static constexpr size_t kWindow = 64;      // buffers judged together after it (~1.5 s at 1024 frames)
  static constexpr double kSlack = 0.002;    // seconds of median distance left alone
  static constexpr double kStall = 0.2;      // an arrival this much later than the count starts it again

  // The stamp of a buffer of `frames` frames at `rate` whose first sample arrived at `arrived` (seconds).
  // `judged`: the arrival is a fair estimate (the buffer came promptly, the server's latency report is
  // believable); a source that hands over its sound in large blocks gives none, and its count stands.
  double stamp(double arrived, size_t frames, double rate, bool judged = true);

 private:
  double anchor_ = 0;
  uint64_t frames_ = 0;
  bool corrected_ = false;
  double backlog_ = 0;  // seconds the count is still to move back
  std::vector<double> distances_;  // arrival less count, for the buffers since the last judgement
};

}  // namespace capture::pulse
