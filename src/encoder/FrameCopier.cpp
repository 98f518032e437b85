#include "FrameCopier.h"

#include <pthread.h>

#include "BgraConverter.h"

namespace media_encoder {
namespace {
constexpr int kBandsPerThread = 3;
}

FrameCopier::FrameCopier(int helpers) : bands_((helpers + 1) * kBandsPerThread) {
  for (int i = 0; i < helpers; i++)
    helpers_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "FrameCopier");
      helperLoop();
    });
}

FrameCopier::~FrameCopier() {
  quit_ = true;
  generation_.fetch_add(1);
  generation_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void FrameCopier::copyBand(int index) {
  const int first = job_.rows * index / bands_, last = job_.rows * (index + 1) / bands_;
  if (first >= last) return;
  if (job_.dstStride == job_.rowBytes && job_.srcStride == job_.rowBytes) {
    copyStreaming(job_.dst + job_.rowBytes * first, job_.src + job_.rowBytes * first, job_.rowBytes * (last - first));
    return;
  }
  for (int y = first; y < last; y++) copyStreaming(job_.dst + job_.dstStride * y, job_.src + job_.srcStride * y, job_.rowBytes);
}

void FrameCopier::convertBand(int index) {
  const int pairs = evenUp(job_.rows) / 2;
  const int first = pairs * index / bands_, last = pairs * (index + 1) / bands_;
  if (first >= last) return;
  convertBgraRowPairs(job_.src, job_.srcStride, job_.width, job_.rows, job_.planes[0], job_.strides[0], job_.planes[1],
                      job_.strides[1], job_.planes[2], job_.strides[2], first, last);
}

void FrameCopier::claimBands() {
  for (int b = nextBand_.fetch_add(1); b < bands_; b = nextBand_.fetch_add(1)) {
    if (job_.convert)
      convertBand(b);
    else
      copyBand(b);
    if (bandsDone_.fetch_add(1) + 1 == bands_) bandsDone_.notify_one();
  }
}

void FrameCopier::helperLoop() {
  uint32_t seen = 0;
  for (;;) {
    generation_.wait(seen);
    seen = generation_.load();
    if (quit_) return;
    claimBands();
  }
}

void FrameCopier::copy(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, size_t rowBytes, int rows) {
  job_ = Job{};
  job_.dst = dst;
  job_.dstStride = dstStride;
  job_.src = src;
  job_.srcStride = srcStride;
  job_.rowBytes = rowBytes;
  job_.rows = rows;
  run();
}

void FrameCopier::convert(const uint8_t* bgra, size_t bytesPerRow, int width, int height, uint8_t* y, int yStride,
                          uint8_t* u, int uStride, uint8_t* v, int vStride) {
  job_ = Job{};
  job_.convert = true;
  job_.src = bgra;
  job_.srcStride = bytesPerRow;
  job_.width = width;
  job_.rows = height;
  job_.planes[0] = y;
  job_.planes[1] = u;
  job_.planes[2] = v;
  job_.strides[0] = yStride;
  job_.strides[1] = uStride;
  job_.strides[2] = vStride;
  run();
}

void FrameCopier::run() {
  bandsDone_.store(0);
  nextBand_.store(0);
  if (!helpers_.empty()) {
    generation_.fetch_add(1);
    generation_.notify_all();
  }
  claimBands();
  for (int d = bandsDone_.load(); d != bands_; d = bandsDone_.load()) bandsDone_.wait(d);
}

}  // namespace media_encoder
