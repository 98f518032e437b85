#include "platform/capture/SampleBuffer.h"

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

}  // namespace capture
