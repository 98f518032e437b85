#include "engine/SoundClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A copy of the buffer's sound without its first `drop` and its last `cut` frames, with `silence` frames of
// silence first.
capture::SampleBufferRef reshaped(const capture::SampleBuffer& in, size_t frames, size_t drop, size_t cut,
                                  size_t silence) {
  auto out = std::make_shared<capture::SampleBuffer>();
  out->mediaType = in.mediaType;
  out->audioFormat = in.audioFormat;
  out->presentationTime =
      in.presentationTime + (static_cast<double>(drop) - static_cast<double>(silence)) / in.audioFormat.sampleRate;
  const size_t channels = static_cast<size_t>(std::max(1, in.audioFormat.channels));
  const size_t sampleBytes = static_cast<size_t>(std::max(1, in.audioFormat.bitsPerChannel / 8));
  const size_t kept = frames - drop - cut;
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

capture::SampleBufferRef silenceOf(const capture::AudioFormat& format, size_t frames, double stamp) {
  auto silence = std::make_shared<capture::SampleBuffer>();
  silence->mediaType = capture::MediaType::Audio;
  silence->audioFormat = format;
  const size_t channels = static_cast<size_t>(std::max(1, format.channels));
  const size_t sampleBytes = static_cast<size_t>(std::max(1, format.bitsPerChannel / 8));
  silence->audioData.assign(frames * channels * sampleBytes, 0);
  silence->presentationTime = stamp;
  return silence;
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
    lastEnd_ = 0;
    sourceLost_ = false;
  }
  if (ended_.load()) return nullptr;
  const double duration = static_cast<double>(frames) / rate;
  // Where the buffer lies on the system clock: its stamp, or for an unstamped one its arrival.
  const double stamp = buffer->presentationTime > 0 ? buffer->presentationTime : now - duration;
  // Past the end only what is stamped before it is taken.
  size_t cut = 0;
  const double end = end_.load();
  if (stamp + duration >= end) {
    cut = std::min(frames, static_cast<size_t>(std::max(0.0, std::ceil((stamp + duration - end) * rate - 1e-6))));
    ended_ = true;
  }
  // Until the start is reached, samples stamped before it are left out; the count begins with the first
  // sample kept, after silence up to it when a trusted stamp puts it later than the start.
  size_t early = 0, startSilence = 0;
  if (!started_) {
    const double stamped = buffer->presentationTime;
    if (stamped > 0 && stamped < startFrom_)
      early = std::min(frames, static_cast<size_t>(std::ceil((startFrom_ - stamped) * rate - 1e-6)));
    beforeStart_ += static_cast<int64_t>(std::min(early, frames - cut));
    if (early + cut >= frames) return nullptr;
    started_ = true;
    const double late = stamped + static_cast<double>(early) / rate - startFrom_;
    if (stamped > 0 && std::isfinite(startFrom_) && late > kTolerance && now - (stamped + duration) <= kTrustedLag)
      startSilence = static_cast<size_t>(std::llround(std::min(late, kMaxSilence) * rate));
    origin_ = now - static_cast<double>(frames - early - cut + startSilence) / rate;
    counted_ = 0;
    windowStart_ = now;
    arrivals_.clear();
    calibrated_ = false;
  }
  if (early + cut >= frames) return nullptr;
  const size_t kept = frames - early - cut;
  // A stamp past the end of the sound before it: the source lost that much (a server that fell behind, a
  // source suspended for a moment), and silence takes its place at once. A longer gap is a lost source's,
  // filled as it passes (silenceUntil); a block source's stamps are guesses, their steps no loss.
  size_t gapSilence = 0;
  const double gap = stamp - lastEnd_;
  if (startSilence == 0 && lastEnd_ > 0 && lastEndIsSound_ && !filling_ && !sourceLost_ &&
      buffer->presentationTime > 0 && gap > kTolerance && gap <= kFillChunk && now - (stamp + duration) <= kTrustedLag)
    gapSilence = static_cast<size_t>(std::llround(gap * rate));
  // Where the buffer's end falls on the count, against its arrival.
  const double lead =
      origin_ + static_cast<double>(counted_ + static_cast<int64_t>(startSilence + gapSilence + kept)) / rate - now;
  arrivals_.push_back({now, lead});
  while (!arrivals_.empty() && arrivals_.front().at < now - kWindow) arrivals_.pop_front();

  size_t drop = 0, silence = startSilence + gapSilence;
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
      silence += static_cast<size_t>(std::llround(std::min(-drift, kMaxSilence) * rate));
    if (drop || silence > startSilence + gapSilence) {
      // The evidence is spent: the next correction waits for a window of arrivals after this one.
      arrivals_.clear();
      windowStart_ = now;
    }
  }
  counted_ += static_cast<int64_t>(kept) - static_cast<int64_t>(drop) + static_cast<int64_t>(silence);
  leftOut_ += static_cast<int64_t>(drop);
  filled_ += static_cast<int64_t>(silence);
  lastEnd_ = stamp + static_cast<double>(frames - cut) / rate;
  lastEndIsSound_ = !filling_;
  if (drop == kept && silence == 0) return nullptr;
  if (!early && !drop && !silence && !cut) return buffer;
  return reshaped(*buffer, frames, early + drop, cut, silence);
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
  // Its end is due by `now` when the chunk is whole; a chunk of a longer gap ends where it ends.
  const double end = counting ? origin_ + static_cast<double>(counted_ + static_cast<int64_t>(frames)) / rate : now;
  filling_ = true;
  capture::SampleBufferRef out = align(silenceOf(format_, frames, end - static_cast<double>(frames) / rate), end);
  filling_ = false;
  sourceLost_ = true;
  filled_ += static_cast<int64_t>(frames);
  return out;
}

void SoundClock::endAt(double at) {
  end_ = at;
  ended_ = started_ && !restart_.load() && lastEnd_ >= at;
}

capture::SampleBufferRef SoundClock::silenceTo(double at) {
  const double rate = format_.sampleRate;
  if (!haveFormat_ || !(rate > 0) || !started_ || restart_.load() || !(lastEnd_ > 0)) return nullptr;
  const double due = std::min(at, end_.load()) - lastEnd_;
  const int64_t frames = std::min<int64_t>(std::llround(std::max(0.0, due) * rate), std::llround(kFillChunk * rate));
  if (frames <= 0) return nullptr;
  capture::SampleBufferRef silence = silenceOf(format_, static_cast<size_t>(frames), lastEnd_);
  lastEnd_ += static_cast<double>(frames) / rate;
  lastEndIsSound_ = false;
  counted_ += frames;
  filled_ += frames;
  return silence;
}
