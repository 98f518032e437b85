#pragma once
// A sample-buffer delegate that keeps what arrives, for the capture tests.
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/capture/CaptureSession.h"

namespace capturetest {

struct Received {
  capture::SampleBufferRef buffer;
  capture::CaptureOutput* output = nullptr;
  capture::CaptureConnection* connection = nullptr;
  bool onQueue = false;  // delivered on the output's own queue
};

class Collector : public capture::SampleBufferDelegate {
 public:
  // Keeps the first `keep` buffers (pooled frames held here cannot be reused); counts them all.
  explicit Collector(size_t keep = 8) : keep_(keep) {}

  void captureOutput(capture::CaptureOutput* output, const capture::SampleBufferRef& sb,
                     capture::CaptureConnection* connection) override {
    auto queue = output->sampleBufferCallbackQueue();
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    times_.push_back(sb->presentationTime);
    if (kept_.size() < keep_) kept_.push_back({sb, output, connection, queue && queue->isCurrent()});
    else last_ = {sb, output, connection, queue && queue->isCurrent()};
    cv_.notify_all();
  }

  bool waitForCount(size_t n, double seconds = 5) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return count_ >= n; });
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  std::vector<Received> kept() {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_;
  }
  Received last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_.buffer ? last_ : (kept_.empty() ? Received{} : kept_.back());
  }
  std::vector<double> times() {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }
  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    kept_.clear();
    last_ = {};
    times_.clear();
    count_ = 0;
  }

 private:
  size_t keep_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Received> kept_;
  Received last_;
  std::vector<double> times_;
  size_t count_ = 0;
};

inline uint32_t pixelAt(const capture::PixelBuffer& p, int x, int y) {
  uint32_t v;
  std::memcpy(&v, p.baseAddress() + p.bytesPerRow() * static_cast<size_t>(y) + 4 * static_cast<size_t>(x), 4);
  return v;
}

}  // namespace capturetest

namespace capturetest {

// Notifications of one session, in arrival order. Its state outlives it, for notifications still under way.
class NotificationLog {
 public:
  void observe(capture::CaptureSession& session) {
    auto st = state_;
    for (auto name : {capture::SessionEvent::DidStartRunning, capture::SessionEvent::DidStopRunning,
                      capture::SessionEvent::RuntimeError})
      session.addObserver(name, [st](const capture::SessionNotification& n) {
        std::lock_guard<std::mutex> lock(st->mutex);
        st->list.push_back(n);
        st->cv.notify_all();
      });
  }
  bool waitFor(capture::SessionEvent name, double seconds = 5) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      for (auto& n : state_->list)
        if (n.name == name) return true;
      return false;
    });
  }
  std::vector<capture::SessionNotification> list() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->list;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<capture::SessionNotification> list;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace capturetest
