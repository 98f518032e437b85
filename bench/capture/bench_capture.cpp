// Screen capture at 1920x1080 on the test display: frames delivered per second, CPU seconds per second of
// capture and frames lost, at 30 and 60 fps. Run under scripts/test-env.sh (make bench).
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/capture/ScreenInput.h"

namespace {

// Touches each frame as a consumer would (one read of every row), then lets it go.
class Consumer : public capture::SampleBufferDelegate {
 public:
  void captureOutput(capture::CaptureOutput*, const capture::SampleBufferRef& sb, capture::CaptureConnection*) override {
    const capture::PixelBuffer& p = *sb->imageBuffer;
    uint32_t sum = 0;
    for (int y = 0; y < p.height(); ++y) sum += p.baseAddress()[p.bytesPerRow() * static_cast<size_t>(y)];
    checksum += sum;
    ++frames;
  }
  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> checksum{0};
};

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

bool run(int fps, double seconds) {
  Consumer consumer;
  auto queue = dispatch::SerialQueue::create("ScreenOutputQueue");
  auto output = std::make_shared<capture::VideoDataOutput>();
  output->setSampleBufferDelegate(&consumer, queue);
  auto input = std::make_shared<capture::ScreenInput>(capture::ScreenInput::kMainDisplayID);
  input->minFrameDuration = 1.0 / fps;
  input->setCropRect(capture::Rect{0, 0, 1920, 1080});
  auto session = capture::CaptureSession::create();
  session->addInput(input);
  session->addOutput(output);
  session->startRunning();
  if (!session->isRunning()) {
    std::fprintf(stderr, "bench_capture: the screen session did not start (is DISPLAY the test display?)\n");
    return false;
  }
  // Past the first frame, so start-up does not count.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  uint64_t frames0 = consumer.frames, lost0 = input->droppedFrameCount() + output->droppedSampleCount();
  double cpu0 = cpuSeconds();
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  uint64_t frames = consumer.frames - frames0;
  uint64_t lost = input->droppedFrameCount() + output->droppedSampleCount() - lost0;
  double cpu = cpuSeconds() - cpu0;
  session->stopRunning();
  queue->sync([] {});
  std::printf("1920x1080 @ %d fps: %.1f frames/s delivered, %.3f CPU s per s, %llu frames lost (%llu expected, %llu delivered in %.2f s)\n",
              fps, double(frames) / wall, cpu / wall, static_cast<unsigned long long>(lost),
              static_cast<unsigned long long>(wall * fps + 0.5), static_cast<unsigned long long>(frames), wall);
  return true;
}

}  // namespace

int main() {
  for (int fps : {30, 60})
    if (!run(fps, 5.0)) return 1;
  return 0;
}
