#include "platform/capture/pulse/SoundStamps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using capture::pulse::SoundStamps;

namespace {

constexpr double kRate = 48000;
constexpr size_t kFrames = 1024;

struct Source {
  const char* name;
  double firstError;  // seconds the first arrival is off (a wrong latency report)
  double ppm;         // the device clock against the system clock
  double seconds;     // how long the session reads
};

}  // namespace

// A source whose arrivals come late by delivery jitter (now and then by a lot): the stamps meet the sound's
// real capture times within 5 ms (the median delivery delay among them) once the first half second is read,
// whatever the first buffer said and however far the device clock runs; and they always rise.
TEST(SoundStamps, StampsMeetTheCaptureTimes) {
  const Source sources[] = {
      {"a first arrival 72 ms early", -0.072, 0, 20},
      {"a first arrival 150 ms late", 0.150, 0, 20},
      {"a device clock 100 ppm fast, for an hour", 0, 100, 3600},
      {"a device clock 100 ppm slow, for an hour", 0, -100, 3600},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    std::mt19937 random(7);
    std::exponential_distribution<double> jitter(1 / 0.003);
    std::uniform_real_distribution<double> chance(0, 1);
    SoundStamps stamps;
    const double start = 1000, period = double(kFrames) / kRate / (1 + s.ppm * 1e-6);
    double worst = 0, previous = -1;
    for (int k = 0; k * period < s.seconds; ++k) {
      const double captured = start + k * period;
      double arrived = captured + jitter(random) + (chance(random) < 0.02 ? 0.04 : 0);
      if (k == 0) arrived = captured + s.firstError;
      const double stamp = stamps.stamp(arrived, kFrames, kRate);
      if (captured - start > 0.5) worst = std::max(worst, std::fabs(stamp - captured));
      EXPECT_GT(stamp, previous) << "buffer " << k;
      previous = stamp;
    }
    EXPECT_LT(worst, 0.005);
  }
}

// After a stall (a suspended source, a server that stopped delivering) the count starts again from the next
// buffer, not from where the frames read would put it.
TEST(SoundStamps, StallStartsTheCountAgain) {
  SoundStamps stamps;
  const double period = double(kFrames) / kRate;
  double t = 50;
  for (int k = 0; k < 200; ++k, t += period) stamps.stamp(t + 0.001, kFrames, kRate);
  t += 2.0;  // nothing for two seconds
  EXPECT_NEAR(stamps.stamp(t + 0.001, kFrames, kRate), t, 0.002);
  t += period;
  EXPECT_NEAR(stamps.stamp(t + 0.001, kFrames, kRate), t, 0.002);
}
