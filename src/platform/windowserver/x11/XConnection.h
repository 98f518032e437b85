#pragma once
// A connection to the X server with the extensions the window server uses.
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace windowserver::x11 {

// Frees xcb replies.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A shared-memory segment attached to the server, for image transfers without the socket.
class ShmSegment {
 public:
  static std::unique_ptr<ShmSegment> create(xcb_connection_t* conn, size_t bytes, std::string* error);
  ~ShmSegment();
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint32_t seg() const { return seg_; }

 private:
  ShmSegment() = default;
  xcb_connection_t* conn_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  uint32_t seg_ = 0;
};

class XConnection {
 public:
  // Opens $DISPLAY; none (with the reason in error) when it cannot.
  static std::unique_ptr<XConnection> open(std::string* error);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  xcb_connection_t* conn() const { return conn_; }
  xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }
  bool hasError() const { return xcb_connection_has_error(conn_) != 0; }
  xcb_atom_t atom(const char* name);
  // A segment of at least the size, kept for the next call; none without MIT-SHM (or when it fails).
  ShmSegment* scratchSegment(size_t bytes);

  // Reads a rectangle of a 24- or 32-deep drawable as BGRA rows into dst (through the segment when given).
  // opaque sets alpha to 255 (the X byte of 24-deep pixels is undefined). Answers the drawable's depth, 0 on
  // failure.
  int readImage(xcb_drawable_t drawable, int x, int y, int w, int h, uint8_t* dst, size_t dstStride, bool opaque,
                ShmSegment* segment);

  bool hasShm = false;
  bool hasXfixes = false;
  bool hasRandr15 = false;
  bool hasComposite = false;
  bool hasRes = false;
  // ZPixmap layout of 24- and 32-deep drawables: 32 bits a pixel, least significant byte first.
  bool pixelsAreBGRX = false;

 private:
  XConnection() = default;
  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  std::unordered_map<std::string, xcb_atom_t> atoms_;
  std::unique_ptr<ShmSegment> scratch_;
  bool scratchFailed_ = false;
};

// Copies w BGRX/BGRA pixels a row, h rows; opaque sets alpha to 255.
void copyPixels(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int w, int h, bool opaque);

// The process-wide connection of the window-server calls, locked while held. Reopened after a connection
// error; empty when no display can be opened.
class SharedConnection {
 public:
  SharedConnection();
  explicit operator bool() const { return x_ != nullptr; }
  XConnection* operator->() const { return x_; }
  XConnection& operator*() const { return *x_; }

 private:
  std::unique_lock<std::mutex> lock_;
  XConnection* x_ = nullptr;
};

}  // namespace windowserver::x11
