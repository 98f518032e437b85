#pragma once
// Drives libMediaEncoder through one whole recording, in the call order the encoder wrapper uses.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "encoder/MediaEncoder.h"

namespace recording {

struct Spec {
  std::string path;
  bool video = true;
  bool audio = true;
  int width = 320, height = 240;
  double fps = 30;
  double seconds = 2;
  double videoKbps = 3000;
  int limitSeconds = 0;
  int limitMegabytes = 0;
  bool noise = false;      // incompressible pictures (size limits)
  // Pushes at this many times the frame rate (0: as fast as possible). A frame the encoder's queue has no
  // room for is pushed again until it is taken (see pushVideoTaken), so a slow machine drops nothing.
  double speed = 8;
  int skipEvery = 0;  // every n-th frame is never pushed (as if dropped); its sound is
  int skipFrom = -1, skipTo = -1;  // nor are the frames from skipFrom up to (not including) skipTo
  int pauseAfterFrame = -1;  // wall-clock pause after this frame; the stamps go on without a gap
  double pauseSeconds = 0;
  // The sound is pushed only once the picture has ended, this many seconds after its trailer (a sound
  // encoder far behind the picture's); 0: with each frame.
  double soundAfterPicture = 0;
  uint32_t colour = 0;  // solid BGRA colour (as a little-endian word) instead of the pattern, when not 0
  int rowPadding = 0;   // bytes after each row of the pushed frames
};

struct Result {
  int setOutputPath = 0;
  int encode = 0;
  int limitTime = 0, limitSize = 0;
  int videoFailures = 0, audioFailures = 0;
  int firstFailedFrame = -1;  // first frame whose video or sound push failed
  int pushesAfterFailure = 0;    // pushes after the first failed one
  int successesAfterFailure = 0;  // ... that did not fail
  int drops = 0;              // frames still refused with 1 (queue full) after pushVideoTaken's deadline
  int videoAccepted = 0;      // video pushes answered 0
  bool done = false;
  int64_t encodedMs = 0, fileSize = 0;  // once done, before the close
  int close = 0;
};

// Fills a BGRA frame (tight rows) for frame number n.
void fillFrame(std::vector<uint8_t>& px, int width, int height, int n, bool noise, uint32_t colour);
// Interleaved stereo int32 samples of a 440 Hz tone, starting at sample `first`.
void fillTone(std::vector<int32_t>& samples, int64_t first, int frames);

// Pushes the frame; while the queue is full (the push answers 1), waits a moment and pushes it again, for up
// to `seconds`. Answers the last push's result. The library's closing log line counts each refused try.
int32_t pushVideoTaken(MediaEncoder* h, const VIDEO_PACKET* packet, int64_t ptsMs, double seconds = 20);

// The whole call order: create, output path, sound settings, picture settings, output path again, limits,
// encode, pushes, trailers, done poll, close. `afterFrame` runs after each frame's pushes.
Result record(const Spec& spec, const std::function<void(MediaEncoder*, int frame)>& afterFrame = nullptr);

}  // namespace recording
