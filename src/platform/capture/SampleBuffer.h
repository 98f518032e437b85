#pragma once
// Sample and pixel buffers passed from the capture backends to the recorder and the encoder wrapper.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace capture {

// A BGRA (premultiplied) picture, one plane, rows top to bottom. The storage is owned by the buffer, or
// handed back to its pool by `recycle` when the last reference goes.
class PixelBuffer {
 public:
  static constexpr uint32_t kBGRA = 0x42475241;  // 'BGRA'

  PixelBuffer(int width, int height, size_t bytesPerRow = 0);
  PixelBuffer(int width, int height, size_t bytesPerRow, uint8_t* data, std::function<void(uint8_t*)> recycle);
  ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  size_t bytesPerRow() const { return bytesPerRow_; }
  size_t dataSize() const { return bytesPerRow_ * static_cast<size_t>(height_); }
  uint32_t pixelFormatType() const { return kBGRA; }
  uint8_t* baseAddress() { return data_; }
  const uint8_t* baseAddress() const { return data_; }
  // Kept for the design's lock/unlock pairs; the memory is always addressable.
  void lockBaseAddress() {}
  void unlockBaseAddress() {}

 private:
  int width_;
  int height_;
  size_t bytesPerRow_;
  uint8_t* data_;
  std::vector<uint8_t> own_;
  std::function<void(uint8_t*)> recycle_;
};
using PixelBufferRef = std::shared_ptr<PixelBuffer>;

// Reusable pixel buffers of one size. A buffer goes back to the pool when its last reference goes, also after
// the pool itself is gone. Thread-safe.
class PixelBufferPool {
 public:
  PixelBufferPool(int width, int height, size_t maxBuffers);
  ~PixelBufferPool();
  PixelBufferPool(const PixelBufferPool&) = delete;
  PixelBufferPool& operator=(const PixelBufferPool&) = delete;

  // A free buffer (contents undefined); none when maxBuffers are in use.
  PixelBufferRef createPixelBuffer();
  int width() const { return width_; }
  int height() const { return height_; }
  size_t bytesPerRow() const { return bytesPerRow_; }
  size_t buffersInUse() const;

 private:
  struct State;
  int width_;
  int height_;
  size_t bytesPerRow_;
  std::shared_ptr<State> state_;
};

enum class MediaType { Video, Audio };

// Linear PCM description of an audio sample buffer.
struct AudioFormat {
  double sampleRate = 44100;
  int channels = 2;
  int bitsPerChannel = 32;
  bool isFloat = false;
  // Non-interleaved: channel 1's samples fill the first 1/channels of the bytes, channel 2's the next.
  bool nonInterleaved = true;
};

class SampleBuffer {
 public:
  MediaType mediaType = MediaType::Video;
  double presentationTime = 0;  // seconds, monotonic capture clock

  // Video
  PixelBufferRef imageBuffer;

  // Audio
  AudioFormat audioFormat;
  std::vector<uint8_t> audioData;

  size_t dataLength() const { return mediaType == MediaType::Audio ? audioData.size() : 0; }
  // Copies up to len bytes of the sound data; answers how many.
  size_t copyDataBytes(void* dst, size_t len) const {
    size_t n = len < audioData.size() ? len : audioData.size();
    if (n) std::memcpy(dst, audioData.data(), n);
    return n;
  }
  size_t numSamples() const {
    size_t frameBytes = static_cast<size_t>(audioFormat.channels) * audioFormat.bitsPerChannel / 8;
    return frameBytes ? audioData.size() / frameBytes : 0;
  }
};
using SampleBufferRef = std::shared_ptr<SampleBuffer>;

}  // namespace capture
