#pragma once
// Grabs of the root window through one reused shared-memory segment, on a connection of its own (one grabbing
// thread does not wait for the window-list calls of another), or straight into shared-memory blocks that
// the caller keeps as its frames.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace windowserver {

namespace x11 {
class XConnection;
class ShmSegment;
}  // namespace x11

// A shared-memory block the server writes grabs into. It keeps its grabber's connection open while it lives,
// so frames in it may outlive the grabber; it may be released on any thread.
class GrabTarget {
 public:
  ~GrabTarget();
  GrabTarget(const GrabTarget&) = delete;
  GrabTarget& operator=(const GrabTarget&) = delete;
  uint8_t* data() const;
  size_t size() const;

 private:
  friend class RootGrabber;
  GrabTarget() = default;
  std::shared_ptr<x11::XConnection> x_;
  std::unique_ptr<x11::ShmSegment> segment_;  // detached before the connection goes
};

class RootGrabber {
 public:
  // None, with the reason in error, when the display cannot be opened or its pixels are not 32-bit BGRX.
  static std::unique_ptr<RootGrabber> open(std::string* error);
  ~RootGrabber();
  RootGrabber(const RootGrabber&) = delete;
  RootGrabber& operator=(const RootGrabber&) = delete;

  // The root's size in pixels.
  int width() const;
  int height() const;
  // True when grabs go through shared memory (else through the socket).
  bool usesSharedMemory() const { return segment_ != nullptr; }
  // Copies a rectangle of the root (root pixels, inside the root) into dst as BGRA with alpha 255.
  bool grab(int x, int y, int w, int h, uint8_t* dst, size_t dstStride);
  // A block of at least `bytes` for grabInto; none without shared memory.
  std::shared_ptr<GrabTarget> createTarget(size_t bytes);
  // Grabs a rectangle of the root into the block, rows of w * 4 bytes from its start, as BGRA with alpha
  // 255 (with `opaque` false, the alpha byte as the server left it: undefined): the server writes the
  // pixels where the caller reads them, nothing is copied.
  bool grabInto(GrabTarget& target, int x, int y, int w, int h, bool opaque = true);

 private:
  RootGrabber() = default;
  std::shared_ptr<x11::XConnection> x_;
  std::unique_ptr<x11::ShmSegment> segment_;
};

}  // namespace windowserver
