#pragma once
// Grabs of the root window through one reused shared-memory segment, on a connection of its own (one grabbing
// thread does not wait for the window-list calls of another).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace windowserver {

namespace x11 {
class XConnection;
class ShmSegment;
}  // namespace x11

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

 private:
  RootGrabber() = default;
  std::unique_ptr<x11::XConnection> x_;
  std::unique_ptr<x11::ShmSegment> segment_;
};

}  // namespace windowserver
