#include "platform/capture/pulse/SoundStamps.h"

#include <algorithm>
#include <cmath>

namespace capture::pulse {

double SoundStamps::stamp(double arrived, size_t frames, double rate, bool judged) {
  const double duration = static_cast<double>(frames) / rate;
  double counted = anchor_ + static_cast<double>(frames_) / rate;
  if (frames_ == 0 || arrived > counted + kStall) {
    // The first buffer, or the first after a stall (a suspended source): the count starts again here.
    anchor_ = arrived - static_cast<double>(frames_) / rate;
    counted = arrived;
    corrected_ = false;
    backlog_ = 0;
    distances_.clear();
  } else if (judged) {
    distances_.push_back(arrived - counted);
    if (distances_.size() >= (corrected_ ? kWindow : kFirstWindow)) {
      auto middle = distances_.begin() + static_cast<std::ptrdiff_t>(distances_.size() / 2);
      std::nth_element(distances_.begin(), middle, distances_.end());
      // A count behind the arrivals is brought forward at once; one ahead of them moves back half a buffer
      // at a time, so that the stamps keep rising.
      if (*middle > kSlack) {
        anchor_ += *middle;
        counted += *middle;
        backlog_ = 0;
      } else if (*middle < -kSlack) {
        backlog_ = *middle;
      }
      corrected_ = true;
      distances_.clear();
    }
    if (backlog_ < 0) {
      const double step = std::max(backlog_, -duration / 2);
      anchor_ += step;
      counted += step;
      backlog_ -= step;
      // The distances judged next are measured from the count as it will stand.
      for (double& d : distances_) d -= step;
    }
  }
  frames_ += frames;
  return counted;
}

}  // namespace capture::pulse
