#pragma once
// The sound of a recording kept on the clock of its pictures. Pictures are stamped with the system clock;
// sound is written sample after sample, so a sound device whose clock runs a little fast or slow (or
// samples lost while a device reopens) would pull it away from the pictures, some milliseconds a minute.
// Buffers are counted from the first one; the count's lead over their arrival is judged over a window of
// arrivals (an arrival is late, never early, so the largest lead is the count's own drift; the first
// window only places the count's origin), and beyond the tolerance samples are left out, or silence put
// in, at the start of the next buffer. A stamp past the end of the sound before it (sound the source lost)
// gets silence for the gap at once. While the source is gone (its sound server died), silence is asked
// for as time passes, so that the sound keeps the pictures' pace however long the gap and wherever the
// recording ends.
#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>

#include "platform/capture/SampleBuffer.h"

class SoundClock {
 public:
  static constexpr double kTolerance = 0.02;  // seconds the sound may lead or lag its pictures
  static constexpr double kWindow = 5;        // seconds of arrivals the drift is judged over
  static constexpr double kMaxSilence = 5;    // the longest gap filled at once
  static constexpr double kFillChunk = 1;     // the longest buffer of silence silenceUntil gives
  static constexpr double kFillStart = 0.1;   // silence placed at once when the count starts with it
  // A buffer that arrives later than this after its stamp comes from a source that hands over its sound in
  // blocks: its stamp is a guess, and no silence is put before it at a start.
  static constexpr double kTrustedLag = 0.5;

  // Counts again from the next buffer (the start of a recording, a resume); from any thread. Sound stamped
  // before `from` (seconds on the system clock) is left out: a source that hands over its sound late, in
  // large blocks, would otherwise put sound from before the start at the start. Unstamped buffers (time 0)
  // are taken whole. A first sample stamped after `from` (a source that only began to deliver) gets silence
  // before it, so that the sound keeps its place against the pictures.
  void restart(double from = -std::numeric_limits<double>::infinity()) {
    from_ = from;
    end_ = std::numeric_limits<double>::infinity();
    ended_ = false;
    restart_ = true;
  }
  // The sound ends at `at` (seconds on the system clock, the stop): sound stamped later is left out, and
  // endReached() tells when sound up to `at` has been handed on. On the sound queue's thread (or one that
  // excludes it); endReached() from any thread.
  void endAt(double at);
  bool endReached() const { return ended_.load(); }
  // Silence from the end of the last sound handed on up to `at`, at most kFillChunk seconds (none when
  // nothing is due, or before any sound): the tail of a source that delivers no more. Stamped like align()'s
  // output; on the sound queue's thread (or one that excludes it).
  capture::SampleBufferRef silenceTo(double at);
  // The buffer as it goes to the encoder, `now` being its arrival on the system clock (seconds); none when
  // all of it is left out. On one thread at a time (the sound queue).
  capture::SampleBufferRef align(const capture::SampleBufferRef& buffer, double now);
  // Silence that brings the sound up to `now` (seconds on the system clock) while no sound arrives, in the
  // format of the last buffer, already placed on the count: at most kFillChunk seconds a call (call again
  // until none comes). None before any buffer or when nothing is due. On the sound queue's thread (or one
  // that excludes it).
  capture::SampleBufferRef silenceUntil(double now);
  // Samples left out and samples of silence put in since the last restart.
  int64_t framesLeftOut() const { return leftOut_; }
  int64_t framesFilled() const { return filled_; }
  // Samples left out since the last restart because they came from before its `from`.
  int64_t framesBeforeStart() const { return beforeStart_; }

 private:
  struct Arrival {
    double at, lead;
  };
  std::atomic<double> from_{-std::numeric_limits<double>::infinity()};
  std::atomic<bool> restart_{true};
  std::atomic<double> end_{std::numeric_limits<double>::infinity()};
  std::atomic<bool> ended_{false};
  double lastEnd_ = 0;  // the stamp of the end of the last sound handed on (0: none yet)
  // Whether that came from the source: silence stands on the count's clock, not the source's stamps, so a
  // gap after it is not the source's.
  bool lastEndIsSound_ = false;
  bool filling_ = false;  // silenceUntil's own buffer goes through align
  // Silence stood in for a lost source since the restart: its new stamps start from its return, and the
  // gaps between them are left to the count.
  bool sourceLost_ = false;
  double startFrom_ = 0;
  bool started_ = false;  // a sample at or after startFrom_ has been handed on
  bool calibrated_ = false;
  double origin_ = 0;   // system-clock time of the first counted sample
  int64_t counted_ = 0;  // samples handed on since the origin
  double windowStart_ = 0;
  std::deque<Arrival> arrivals_;
  int64_t leftOut_ = 0, filled_ = 0, beforeStart_ = 0;
  bool haveFormat_ = false;
  capture::AudioFormat format_;  // of the last buffer
};
