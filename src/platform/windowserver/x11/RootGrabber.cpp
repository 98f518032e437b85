#include "platform/windowserver/RootGrabber.h"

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

bool RootGrabber::grab(int x, int y, int w, int h, uint8_t* dst, size_t dstStride) {
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width() || y + h > height()) return false;
  return x_->readImage(x_->root(), x, y, w, h, dst, dstStride, true, segment_.get()) != 0;
}

}  // namespace windowserver
