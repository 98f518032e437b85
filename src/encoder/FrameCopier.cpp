#include "FrameCopier.h"

#include "BgraConverter.h"

namespace media_encoder {

FrameCopier::FrameCopier(int helpers) {
  for (int i = 0; i < helpers; i++) helpers_.emplace_back([this, i] { helperLoop(i + 1); });
}

FrameCopier::~FrameCopier() {
  quit_ = true;
  generation_.fetch_add(1);
  generation_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void FrameCopier::band(int index) {
  const int bands = static_cast<int>(helpers_.size()) + 1;
  const int first = job_.rows * index / bands, last = job_.rows * (index + 1) / bands;
  if (first >= last) return;
  if (job_.dstStride == job_.rowBytes && job_.srcStride == job_.rowBytes) {
    copyStreaming(job_.dst + job_.rowBytes * first, job_.src + job_.rowBytes * first, job_.rowBytes * (last - first));
    return;
  }
  for (int y = first; y < last; y++) copyStreaming(job_.dst + job_.dstStride * y, job_.src + job_.srcStride * y, job_.rowBytes);
}

void FrameCopier::helperLoop(int index) {
  uint32_t seen = 0;
  for (;;) {
    generation_.wait(seen);
    seen = generation_.load();
    if (quit_) return;
    band(index);
    if (pending_.fetch_sub(1) == 1) pending_.notify_one();
  }
}

void FrameCopier::copy(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, size_t rowBytes, int rows) {
  job_ = Job{dst, dstStride, src, srcStride, rowBytes, rows};
  if (helpers_.empty()) {
    band(0);
    return;
  }
  pending_.store(static_cast<int>(helpers_.size()));
  generation_.fetch_add(1);
  generation_.notify_all();
  band(0);
  for (int p = pending_.load(); p != 0; p = pending_.load()) pending_.wait(p);
}

}  // namespace media_encoder
