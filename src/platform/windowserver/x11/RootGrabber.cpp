#include "platform/windowserver/RootGrabber.h"

#include <xcb/shm.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/windowserver/x11/XConnection.h"

namespace windowserver {

std::unique_ptr<RootGrabber> RootGrabber::open(std::string* error) {
  std::unique_ptr<RootGrabber> g(new RootGrabber);
  g->x_ = x11::XConnection::open(error);
  if (!g->x_) return nullptr;
  if (!g->x_->pixelsAreBGRX) {
    if (error) *error = "the X screen's pixels are not 32-bit BGRX";
    return nullptr;
  }
  if (g->x_->hasShm) {
    std::string shmError;
    size_t bytes = static_cast<size_t>(g->width()) * g->height() * 4;
    g->segment_ = x11::ShmSegment::create(g->x_->conn(), bytes, &shmError);
    if (!g->segment_) foundation::consoleLog("windowserver: grabs without shared memory (%s)", shmError.c_str());
  }
  return g;
}

RootGrabber::~RootGrabber() {
  segment_.reset();  // detached before the connection closes
}

int RootGrabber::width() const { return x_->screen()->width_in_pixels; }
int RootGrabber::height() const { return x_->screen()->height_in_pixels; }

GrabTarget::~GrabTarget() { segment_.reset(); }
uint8_t* GrabTarget::data() const { return segment_->data(); }
size_t GrabTarget::size() const { return segment_->size(); }

std::shared_ptr<GrabTarget> RootGrabber::createTarget(size_t bytes) {
  if (!x_->hasShm || bytes == 0) return nullptr;
  std::string error;
  auto segment = x11::ShmSegment::create(x_->conn(), bytes, &error);
  if (!segment) {
    foundation::consoleLog("windowserver: no shared memory for frames (%s)", error.c_str());
    return nullptr;
  }
  std::shared_ptr<GrabTarget> t(new GrabTarget);
  t->x_ = x_;
  t->segment_ = std::move(segment);
  return t;
}

bool RootGrabber::grabInto(GrabTarget& target, int x, int y, int w, int h, bool opaque) {
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width() || y + h > height()) return false;
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (target.size() < pixels * 4) return false;
  xcb_connection_t* c = x_->conn();
  x11::Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
      c,
      xcb_shm_get_image(c, x_->root(), static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                        static_cast<uint16_t>(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, target.segment_->seg(), 0),
      nullptr));
  if (!r || (r->depth != 24 && r->depth != 32)) return false;
  if (!opaque) return true;
  // The X byte of 24-deep pixels is undefined: set in place, four pixels a step (one pixel a step, the
  // read-modify-write of memory the server has just written costs more than a copy).
  uint8_t* p = target.data();
  size_t i = 0;
#ifdef __SSE2__
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
  for (; i + 16 <= pixels; i += 16) {
    auto* q = reinterpret_cast<__m128i*>(p + 4 * i);
    const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1), c = _mm_loadu_si128(q + 2),
                  d = _mm_loadu_si128(q + 3);
    _mm_storeu_si128(q, _mm_or_si128(a, alpha));
    _mm_storeu_si128(q + 1, _mm_or_si128(b, alpha));
    _mm_storeu_si128(q + 2, _mm_or_si128(c, alpha));
    _mm_storeu_si128(q + 3, _mm_or_si128(d, alpha));
  }
#endif
  for (; i < pixels; ++i) {
    uint32_t v;
    std::memcpy(&v, p + 4 * i, 4);
    v |= 0xff000000u;
    std::memcpy(p + 4 * i, &v, 4);
  }
  return true;
}

bool RootGrabber::grab(int x, int y, int w, int h, uint8_t* dst, size_t dstStride) {
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width() || y + h > height()) return false;
  return x_->readImage(x_->root(), x, y, w, h, dst, dstStride, true, segment_.get()) != 0;
}

}  // namespace windowserver
