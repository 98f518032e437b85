#include "engine/SoundClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A copy of the buffer's sound without its first `drop` frames, or with `silence` frames of silence first.
capture::SampleBufferRef reshaped(const capture::SampleBuffer& in, size_t frames, size_t drop, size_t silence) {
  auto out = std::make_shared<capture::SampleBuffer>();
  out->mediaType = in.mediaType;
  out->audioFormat = in.audioFormat;
  out->presentationTime =
      in.presentationTime + (static_cast<double>(drop) - static_cast<double>(silence)) / in.audioFormat.sampleRate;
  const size_t channels = static_cast<size_t>(std::max(1, in.audioFormat.channels));
  const size_t sampleBytes = static_cast<size_t>(std::max(1, in.audioFormat.bitsPerChannel / 8));
  const size_t kept = frames - drop;
  out->audioData.assign((kept + silence) * channels * sampleBytes, 0);
  if (in.audioFormat.nonInterleaved) {
    // One plane a channel, each `frames` samples long.
    for (size_t c = 0; c < channels; ++c)
      std::memcpy(out->audioData.data() + (c * (kept + silence) + silence) * sampleBytes,
                  in.audioData.data() + (c * frames + drop) * sampleBytes, kept * sampleBytes);
  } else {
    std::memcpy(out->audioData.data() + silence * channels * sampleBytes,
                in.audioData.data() + drop * channels * sampleBytes, kept * channels * sampleBytes);
  }
  return out;
}

}  // namespace

capture::SampleBufferRef SoundClock::align(const capture::SampleBufferRef& buffer, double now) {
  const double rate = buffer ? buffer->audioFormat.sampleRate : 0;
  const size_t frames = buffer ? buffer->numSamples() : 0;
  if (!buffer || frames == 0 || !(rate > 0)) return buffer;
  format_ = buffer->audioFormat;
  haveFormat_ = true;
  if (restart_.exchange(false)) {
    startFrom_ = from_.load();
    started_ = false;
    leftOut_ = filled_ = beforeStart_ = 0;
  }
  // Until the start is reached, samples stamped before it are left out; the count begins with the first
  // sample kept.
  size_t early = 0;
  if (!started_) {
    const double stamp = buffer->presentationTime;
    if (stamp > 0 && stamp < startFrom_)
      early = std::min(frames, static_cast<size_t>(std::ceil((startFrom_ - stamp) * rate - 1e-6)));
    beforeStart_ += static_cast<int64_t>(early);
    if (early == frames) return nullptr;
    started_ = true;
    origin_ = now - static_cast<double>(frames - early) / rate;
    counted_ = 0;
    windowStart_ = now;
    arrivals_.clear();
    calibrated_ = false;
  }
  const size_t kept = frames - early;
  // Where the buffer's end falls on the count, against its arrival.
  const double lead = origin_ + static_cast<double>(counted_ + static_cast<int64_t>(kept)) / rate - now;
  arrivals_.push_back({now, lead});
  while (!arrivals_.empty() && arrivals_.front().at < now - kWindow) arrivals_.pop_front();

  size_t drop = 0, silence = 0;
  if (now - windowStart_ >= kWindow) {
    double drift = arrivals_.front().lead;
    for (const Arrival& a : arrivals_) drift = std::max(drift, a.lead);
    if (!calibrated_) {
      // The first buffer may itself have come late: the first window places the origin.
      origin_ -= drift;
      calibrated_ = true;
      arrivals_.clear();
      windowStart_ = now;
    } else if (drift > kTolerance)
      drop = std::min(kept, static_cast<size_t>(std::llround(drift * rate)));
    else if (drift < -kTolerance)
      silence = static_cast<size_t>(std::llround(std::min(-drift, kMaxSilence) * rate));
    if (drop || silence) {
      // The evidence is spent: the next correction waits for a window of arrivals after this one.
      arrivals_.clear();
      windowStart_ = now;
    }
  }
  counted_ += static_cast<int64_t>(kept) - static_cast<int64_t>(drop) + static_cast<int64_t>(silence);
  leftOut_ += static_cast<int64_t>(drop);
  filled_ += static_cast<int64_t>(silence);
  if (drop == kept) return nullptr;
  if (!early && !drop && !silence) return buffer;
  return reshaped(*buffer, frames, early + drop, silence);
}

capture::SampleBufferRef SoundClock::silenceUntil(double now) {
  const double rate = format_.sampleRate;
  if (!haveFormat_ || !(rate > 0)) return nullptr;
  // A count that starts (again) with silence starts a moment before now; a running one is brought up to now.
  const bool counting = started_ && !restart_.load();
  const int64_t due = counting ? static_cast<int64_t>(std::floor((now - origin_) * rate)) - counted_
                               : static_cast<int64_t>(std::llround(kFillStart * rate));
  if (due <= 0) return nullptr;
  const size_t frames = static_cast<size_t>(std::min<int64_t>(due, std::llround(kFillChunk * rate)));
  auto silence = std::make_shared<capture::SampleBuffer>();
  silence->mediaType = capture::MediaType::Audio;
  silence->audioFormat = format_;
  const size_t channels = static_cast<size_t>(std::max(1, format_.channels));
  const size_t sampleBytes = static_cast<size_t>(std::max(1, format_.bitsPerChannel / 8));
  silence->audioData.assign(frames * channels * sampleBytes, 0);
  // Its end is due by `now` when the chunk is whole; a chunk of a longer gap ends where it ends.
  const double end = counting ? origin_ + static_cast<double>(counted_ + static_cast<int64_t>(frames)) / rate : now;
  silence->presentationTime = end - static_cast<double>(frames) / rate;
  capture::SampleBufferRef out = align(silence, end);
  filled_ += static_cast<int64_t>(frames);
  return out;
}
