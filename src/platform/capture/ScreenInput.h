#pragma once
// The screen input: frames of one display, grabbed from the X root through shared memory at the minimum frame
// duration, as BGRA pixel buffers. The grab never holds the cursor; capturesCursor draws it in.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/capture/CaptureSession.h"

namespace capture {

class ScreenInput : public CaptureInput {
 public:
  // The main screen, for the display number 0.
  static constexpr uint32_t kMainDisplayID = 0;

  explicit ScreenInput(uint32_t displayID);
  ~ScreenInput() override;
  MediaType mediaType() const override { return MediaType::Video; }
  uint32_t displayID() const { return displayID_; }

  // The part of the display to capture, in screen points (origin at the bottom-left of the main screen, y up);
  // the zero rectangle means the whole display. Clipped to the display. Read at every frame.
  void setCropRect(const Rect& rect);
  Rect cropRect() const;

  // Seconds between frames; read at every frame. 1/60 s when not set.
  std::atomic<double> minFrameDuration{1.0 / 60.0};
  // Draw the cursor into the frames. Off when the input is made; may change while capturing.
  std::atomic<bool> capturesCursor{false};
  // Kept for the settings that switch it; clicks are drawn by the recorder's compositor, not here.
  std::atomic<bool> capturesMouseClicks{false};
  // Every pixel's alpha set to 255 (the X server leaves that byte undefined). Off for a consumer that reads
  // only the colour and paints over it ("over" keeps the colour whatever the alpha): that spares a pass over
  // each frame just after the server wrote it (through shared memory; the socket path always sets it).
  std::atomic<bool> opaqueFrames{true};

  // Figures since the input started: frames handed on, and frame times missed (the grab ran late, or every
  // pooled buffer was still held downstream).
  uint64_t deliveredFrameCount() const { return delivered_.load(); }
  uint64_t droppedFrameCount() const { return dropped_.load(); }

 protected:
  bool startCapture(const CaptureContext& context, CaptureError* error) override;
  void stopCapture() override;

 private:
  struct Grab;
  void run(std::shared_ptr<Grab> grab, CaptureContext context);

  uint32_t displayID_;
  mutable std::mutex cropMutex_;
  Rect cropRect_;
  std::mutex stopMutex_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
  std::thread thread_;
  std::atomic<uint64_t> delivered_{0};
  std::atomic<uint64_t> dropped_{0};
};
using ScreenInputRef = std::shared_ptr<ScreenInput>;

}  // namespace capture
