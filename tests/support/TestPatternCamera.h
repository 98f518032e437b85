#pragma once
// A camera for tests: a capture::CameraBackend with one device that delivers a known BGRA pattern. Register it
// with ScopedCamera. Link st_capture.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/capture/CaptureDevice.h"

namespace testenv {

class TestPatternCamera : public capture::CameraBackend {
 public:
  static constexpr const char* kUniqueID = "test-pattern-camera";
  static constexpr const char* kName = "Test Pattern Camera";

  TestPatternCamera(int width = 640, int height = 480, double fps = 30) : width_(width), height_(height), fps_(fps) {}

  // openCamera fails, as a camera that is busy or broken does.
  std::atomic<bool> failOpen{false};
  // After this many frames the running camera reports that it is gone (0: never).
  std::atomic<int> failAfterFrames{0};
  // The bottom rows are new noise at every frame: the encoder spends bytes on them at a steady rate (about
  // in proportion to their number, up to its bit rate), where the still pattern costs almost nothing.
  std::atomic<int> noiseRows{0};

  static capture::CaptureDevice device() { return {kUniqueID, kName, capture::MediaType::Video}; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Left half red, right half blue, a white 32 x 32 square 16 pixels in from the top-left corner: a mirrored
  // picture is told at once. 0xAARRGGBB.
  static uint32_t patternPixel(int x, int y, int width) {
    if (x >= 16 && x < 48 && y >= 16 && y < 48) return 0xffffffffu;
    return x < width / 2 ? 0xffff0000u : 0xff0000ffu;
  }

  std::vector<capture::CaptureDevice> cameraDevices() override { return {device()}; }

  std::unique_ptr<capture::CameraSource> openCamera(const capture::CaptureDevice& d,
                                                    capture::CaptureError* error) override {
    if (failOpen.load()) {
      if (error) *error = {capture::CaptureErrorCode::DeviceOpenFailed, "camera \"" + d.localizedName + "\" is busy"};
      return nullptr;
    }
    return std::make_unique<Source>(*this);
  }

 private:
  class Source : public capture::CameraSource {
   public:
    explicit Source(TestPatternCamera& cam)
        : width_(cam.width_), height_(cam.height_), fps_(cam.fps_), failAfter_(cam.failAfterFrames.load()),
          noiseRows_(std::clamp(cam.noiseRows.load(), 0, cam.height_)), pool_(cam.width_, cam.height_, 4) {}
    ~Source() override { stop(); }

    bool start(std::function<void(capture::SampleBufferRef)> onFrame,
               std::function<void(const capture::CaptureError&)> onError, capture::CaptureError*) override {
      if (thread_.joinable()) return true;
      stopping_ = false;
      thread_ = std::thread([this, onFrame, onError] { run(onFrame, onError); });
      return true;
    }
    void stop() override {
      if (!thread_.joinable()) return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
      }
      cv_.notify_all();
      thread_.join();
    }

   private:
    void run(const std::function<void(capture::SampleBufferRef)>& onFrame,
             const std::function<void(const capture::CaptureError&)>& onError) {
      auto next = std::chrono::steady_clock::now();
      const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps_));
      int sent = 0;
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (cv_.wait_until(lock, next, [&] { return stopping_; })) return;
        }
        next += step;
        if (failAfter_ > 0 && sent == failAfter_) {
          onError({capture::CaptureErrorCode::DeviceLost, "test camera unplugged"});
          return;
        }
        auto pixels = pool_.createPixelBuffer();
        if (!pixels) continue;
        for (int y = 0; y < height_; ++y) {
          auto* row = reinterpret_cast<uint32_t*>(pixels->baseAddress() + pixels->bytesPerRow() * y);
          if (y >= height_ - noiseRows_) {
            for (int x = 0; x < width_; ++x) {
              noise_ ^= noise_ << 13;
              noise_ ^= noise_ >> 17;
              noise_ ^= noise_ << 5;
              row[x] = 0xff000000u | (noise_ & 0x00ffffffu);
            }
            continue;
          }
          for (int x = 0; x < width_; ++x) row[x] = patternPixel(x, y, width_);
        }
        auto sb = std::make_shared<capture::SampleBuffer>();
        sb->mediaType = capture::MediaType::Video;
        sb->presentationTime = capture::hostTime();
        sb->imageBuffer = std::move(pixels);
        onFrame(std::move(sb));
        ++sent;
      }
    }

    int width_, height_;
    double fps_;
    int failAfter_;
    int noiseRows_;
    uint32_t noise_ = 2463534242u;
    capture::PixelBufferPool pool_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::thread thread_;
  };

  int width_, height_;
  double fps_;
};

// Lists a camera backend for the scope.
class ScopedCamera {
 public:
  explicit ScopedCamera(std::shared_ptr<capture::CameraBackend> backend) : backend_(std::move(backend)) {
    capture::addCameraBackend(backend_);
  }
  ~ScopedCamera() { capture::removeCameraBackend(backend_); }
  ScopedCamera(const ScopedCamera&) = delete;
  ScopedCamera& operator=(const ScopedCamera&) = delete;

 private:
  std::shared_ptr<capture::CameraBackend> backend_;
};

}  // namespace testenv
