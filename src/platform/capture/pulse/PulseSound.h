#pragma once
// Sound capture from PulseAudio: the source list and one record stream per sound input.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/CaptureTypes.h"

namespace capture::pulse {

// A capture device and the PulseAudio source it records from.
struct SoundSourceEntry {
  CaptureDevice device;
  std::string sourceName;
};

// Sources listed by the server, as the device list shows them; empty (with the reason) when the server cannot
// be reached within a few seconds.
std::vector<SoundSourceEntry> listSources(CaptureError* error);
// The entry of the server's default source; none when there is no source or no server.
std::optional<SoundSourceEntry> defaultSource();

// Frames of one delivered buffer: about 23 ms.
int framesPerBuffer(double sampleRate);

// Records one source on a thread of its own and delivers non-interleaved buffers of framesPerBuffer frames.
class SoundStream {
 public:
  using BufferHandler = std::function<void(SampleBufferRef)>;
  using ErrorHandler = std::function<void(const CaptureError&)>;

  // Connects and waits (bounded) for the stream to record. None, with the reason, when it does not.
  static std::unique_ptr<SoundStream> open(const std::string& sourceName, const AudioSettings& settings,
                                           BufferHandler onBuffer, ErrorHandler onError, CaptureError* error);
  // Stops recording; the frames gathered so far are delivered first. Returns when no more calls come.
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  struct Impl;

 private:
  SoundStream() = default;
  std::shared_ptr<Impl> impl_;
  std::thread thread_;
};

// Splits interleaved frames into per-channel runs: channel c's samples fill bytes [c*n*b, (c+1)*n*b).
void deinterleave(const uint8_t* interleaved, size_t frames, int channels, int bytesPerSample, uint8_t* out);

}  // namespace capture::pulse
