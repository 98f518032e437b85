#include "platform/capture/ScreenInput.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/windowserver/RootGrabber.h"
#include "platform/windowserver/WindowServer.h"

namespace capture {

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, the clock of hostTime()

// Enough for one frame on the delegate's queue, one in the delegate and a few held by the consumer.
constexpr size_t kPoolBuffers = 6;

struct Area {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Area&) const = default;
};

Area intersect(const Area& a, const Area& b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return Area{x0, y0, x1 - x0, y1 - y0};
}

// Premultiplied "over" of the cursor at (x, y) of the frame.
void drawCursor(PixelBuffer& frame, const windowserver::CursorImage& c, int x, int y) {
  for (int row = 0; row < c.height; ++row) {
    int fy = y + row;
    if (fy < 0 || fy >= frame.height()) continue;
    uint8_t* line = frame.baseAddress() + frame.bytesPerRow() * static_cast<size_t>(fy);
    for (int col = 0; col < c.width; ++col) {
      int fx = x + col;
      if (fx < 0 || fx >= frame.width()) continue;
      uint32_t s = c.pixels[static_cast<size_t>(row) * c.width + col];
      unsigned a = s >> 24;
      if (a == 0) continue;
      uint8_t* d = line + 4 * fx;
      uint8_t src[4] = {uint8_t(s), uint8_t(s >> 8), uint8_t(s >> 16), uint8_t(a)};
      for (int i = 0; i < 4; ++i) d[i] = static_cast<uint8_t>(src[i] + (d[i] * (255 - a) + 127) / 255);
    }
  }
}

// Frames in shared-memory blocks the X server grabs into, so that no copy lies between the grab and the
// frame. A frame's block goes back to the free list when its last reference goes; frames may outlive the
// pool and the input, their blocks then go with them.
class SharedMemoryFrames : public std::enable_shared_from_this<SharedMemoryFrames> {
 public:
  SharedMemoryFrames(int width, int height, size_t maxFrames) : width_(width), height_(height), max_(maxFrames) {}
  int width() const { return width_; }
  int height() const { return height_; }

  struct Taken {
    PixelBufferRef frame;
    windowserver::GrabTarget* target = nullptr;
  };
  // A free frame; none when all are in use, or (failed set) when no block can be made.
  Taken take(windowserver::RootGrabber& grabber, bool* failed) {
    std::shared_ptr<windowserver::GrabTarget> target;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        target = std::move(free_.back());
        free_.pop_back();
      } else if (made_ >= max_) {
        return {};
      } else {
        ++made_;
      }
    }
    if (!target) {
      target = grabber.createTarget(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
      if (!target) {
        std::lock_guard<std::mutex> lock(mutex_);
        --made_;
        *failed = true;
        return {};
      }
    }
    std::weak_ptr<SharedMemoryFrames> pool = weak_from_this();
    Taken t;
    t.target = target.get();
    t.frame = std::make_shared<PixelBuffer>(width_, height_, static_cast<size_t>(width_) * 4, target->data(),
                                            [pool, target](uint8_t*) mutable {
                                              if (auto p = pool.lock()) p->giveBack(std::move(target));
                                            });
    return t;
  }

 private:
  void giveBack(std::shared_ptr<windowserver::GrabTarget> target) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(target));
  }
  const int width_, height_;
  const size_t max_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<windowserver::GrabTarget>> free_;
  size_t made_ = 0;
};

}  // namespace

struct ScreenInput::Grab {
  std::unique_ptr<windowserver::RootGrabber> grabber;
  Area display;         // root pixels
  double mainHeight = 0;
  double mainX = 0, mainY = 0;
  std::shared_ptr<SharedMemoryFrames> sharedFrames;  // while shared memory serves
  bool sharedMemory = false;
  std::unique_ptr<PixelBufferPool> pool;             // else
  bool loggedEmpty = false;
};

ScreenInput::ScreenInput(uint32_t displayID) : displayID_(displayID) {}

ScreenInput::~ScreenInput() { stopCapture(); }

void ScreenInput::setCropRect(const Rect& rect) {
  std::lock_guard<std::mutex> lock(cropMutex_);
  cropRect_ = rect;
}

Rect ScreenInput::cropRect() const {
  std::lock_guard<std::mutex> lock(cropMutex_);
  return cropRect_;
}

bool ScreenInput::startCapture(const CaptureContext& context, CaptureError* error) {
  if (thread_.joinable()) return true;
  auto grab = std::make_shared<Grab>();
  std::string why;
  grab->grabber = windowserver::RootGrabber::open(&why);
  if (!grab->grabber) {
    *error = {CaptureErrorCode::DisplayUnavailable, why};
    return false;
  }
  grab->sharedMemory = grab->grabber->usesSharedMemory();
  auto screens = windowserver::screens();
  if (screens.empty()) {
    *error = {CaptureErrorCode::DisplayUnavailable, "no screen"};
    return false;
  }
  const windowserver::Screen* screen = nullptr;
  for (auto& s : screens)
    if (displayID_ == kMainDisplayID ? s.isMain : s.displayID == displayID_) screen = &s;
  if (!screen) {
    *error = {CaptureErrorCode::DeviceNotFound, "no display " + std::to_string(displayID_)};
    return false;
  }
  const windowserver::Rect& f = screen->frame;
  grab->display = intersect(Area{int(f.x), int(f.y), int(f.width), int(f.height)},
                            Area{0, 0, grab->grabber->width(), grab->grabber->height()});
  grab->mainHeight = screens.front().frame.height;
  grab->mainX = screens.front().frame.x;
  grab->mainY = screens.front().frame.y;
  if (grab->display.empty()) {
    *error = {CaptureErrorCode::DisplayUnavailable, "display " + std::to_string(displayID_) + " lies off the root"};
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(stopMutex_);
    stopping_ = false;
  }
  delivered_ = 0;
  dropped_ = 0;
  try {
    thread_ = std::thread(&ScreenInput::run, this, grab, context);
  } catch (const std::system_error& e) {
    *error = {CaptureErrorCode::DisplayUnavailable, std::string("cannot start the grab thread: ") + e.what()};
    return false;
  }
  return true;
}

void ScreenInput::stopCapture() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(stopMutex_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  thread_.join();
}

void ScreenInput::run(std::shared_ptr<Grab> g, CaptureContext context) {
  pthread_setname_np(pthread_self(), "ScreenGrab");
  Clock::time_point next = Clock::now();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(stopMutex_);
      if (stopCv_.wait_until(lock, next, [&] { return stopping_; })) return;
    }
    const double t = hostTime();

    // Screen points (y up from the main screen's bottom) to root pixels (y down).
    Area area = g->display;
    Rect crop = cropRect();
    if (!crop.isZero()) {
      Area want{static_cast<int>(std::lround(crop.x + g->mainX)),
                static_cast<int>(std::lround(g->mainHeight - (crop.y + crop.height) + g->mainY)),
                static_cast<int>(std::lround(crop.width)), static_cast<int>(std::lround(crop.height))};
      area = intersect(want, g->display);
    }
    if (area.empty()) {
      if (!g->loggedEmpty) foundation::consoleLog("capture: the crop rectangle lies off the display, no frames");
      g->loggedEmpty = true;
    } else {
      g->loggedEmpty = false;
      PixelBufferRef frame;
      bool grabbed = false;
      if (g->sharedMemory) {
        if (!g->sharedFrames || g->sharedFrames->width() != area.w || g->sharedFrames->height() != area.h)
          g->sharedFrames = std::make_shared<SharedMemoryFrames>(area.w, area.h, kPoolBuffers);
        bool failed = false;
        SharedMemoryFrames::Taken t = g->sharedFrames->take(*g->grabber, &failed);
        if (failed) {
          // Grabs go on through the copying pool.
          g->sharedMemory = false;
          g->sharedFrames.reset();
        } else if (t.frame) {
          frame = std::move(t.frame);
          grabbed = g->grabber->grabInto(*t.target, area.x, area.y, area.w, area.h, opaqueFrames.load());
        }
      }
      if (!g->sharedMemory) {
        if (!g->pool || g->pool->width() != area.w || g->pool->height() != area.h)
          g->pool = std::make_unique<PixelBufferPool>(area.w, area.h, kPoolBuffers);
        frame = g->pool->createPixelBuffer();
        grabbed = frame && g->grabber->grab(area.x, area.y, area.w, area.h, frame->baseAddress(), frame->bytesPerRow());
      }
      if (!frame) {
        dropped_.fetch_add(1);
      } else if (!grabbed) {
        context.fail({CaptureErrorCode::DisplayUnavailable, "the screen cannot be read"});
        return;
      } else {
        if (capturesCursor.load()) {
          if (auto c = windowserver::cursorImage())
            drawCursor(*frame, *c, static_cast<int>(c->location.x + g->mainX) - c->xhot - area.x,
                       static_cast<int>(c->location.y + g->mainY) - c->yhot - area.y);
        }
        auto sb = std::make_shared<SampleBuffer>();
        sb->mediaType = MediaType::Video;
        sb->presentationTime = t;
        sb->imageBuffer = std::move(frame);
        delivered_.fetch_add(1);
        context.deliver(std::move(sb));
      }
    }

    double d = std::clamp(minFrameDuration.load(), 1.0 / 1000.0, 10.0);
    auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(d));
    next += step;
    // Frame times a slow grab has passed entirely are lost; a late one is taken at once.
    const Clock::time_point now = Clock::now();
    while (now - next >= step) {
      next += step;
      dropped_.fetch_add(1);
    }
  }
}

}  // namespace capture
