#include "platform/capture/SampleBuffer.h"

#include <cstdlib>
#include <mutex>

namespace capture {

PixelBuffer::PixelBuffer(int width, int height, size_t bytesPerRow)
    : width_(width), height_(height), bytesPerRow_(bytesPerRow ? bytesPerRow : static_cast<size_t>(width) * 4) {
  own_.resize(dataSize());
  data_ = own_.data();
}

PixelBuffer::PixelBuffer(int width, int height, size_t bytesPerRow, uint8_t* data,
                         std::function<void(uint8_t*)> recycle)
    : width_(width), height_(height), bytesPerRow_(bytesPerRow), data_(data), recycle_(std::move(recycle)) {}

PixelBuffer::~PixelBuffer() {
  if (recycle_) recycle_(data_);
}

struct PixelBufferPool::State {
  std::mutex mutex;
  std::vector<uint8_t*> free;
  size_t allocated = 0;
  size_t maxBuffers = 0;
  size_t bytes = 0;
  ~State() {
    for (uint8_t* p : free) std::free(p);
  }
};

PixelBufferPool::PixelBufferPool(int width, int height, size_t maxBuffers)
    : width_(width > 0 ? width : 0),
      height_(height > 0 ? height : 0),
      bytesPerRow_(static_cast<size_t>(width_) * 4),
      state_(std::make_shared<State>()) {
  state_->maxBuffers = maxBuffers;
  // Rounded up to whole cache lines for aligned_alloc.
  state_->bytes = (bytesPerRow_ * static_cast<size_t>(height_) + 63) / 64 * 64;
}

PixelBufferPool::~PixelBufferPool() = default;

PixelBufferRef PixelBufferPool::createPixelBuffer() {
  if (state_->bytes == 0) return nullptr;
  uint8_t* data = nullptr;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->free.empty()) {
      data = state_->free.back();
      state_->free.pop_back();
    } else if (state_->allocated < state_->maxBuffers) {
      data = static_cast<uint8_t*>(std::aligned_alloc(64, state_->bytes));
      if (!data) return nullptr;
      ++state_->allocated;
    } else {
      return nullptr;
    }
  }
  std::shared_ptr<State> state = state_;
  return std::make_shared<PixelBuffer>(width_, height_, bytesPerRow_, data, [state](uint8_t* p) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->free.push_back(p);
  });
}

size_t PixelBufferPool::buffersInUse() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->allocated - state_->free.size();
}

}  // namespace capture
