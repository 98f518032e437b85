#pragma once
// BGRA (premultiplied, taken as over black) to planar 4:2:0 BT.709 limited range.
#include <cstddef>
#include <cstdint>

extern "C" {
struct SwsContext;
struct AVFrame;
}

namespace media_encoder {

inline int evenUp(int v) { return v + (v & 1); }

// Converts rows [firstPair * 2, lastPair * 2) of the padded output. The picture is width x height; the
// output planes hold evenUp(width) x evenUp(height): the last column and row are repeated to fill them.
void convertBgraRowPairs(const uint8_t* bgra, size_t bytesPerRow, int width, int height, uint8_t* y,
                         int yStride, uint8_t* u, int uStride, uint8_t* v, int vStride, int firstPair,
                         int lastPair);

// Whole-picture conversion into a YUV420P frame of evenUp(width) x evenUp(height).
void convertBgra(const uint8_t* bgra, size_t bytesPerRow, int width, int height, AVFrame* yuv);

// memcpy with non-temporal stores: a frame copy does not evict the encoder's working set, and runs at
// about twice memcpy's speed for frame-sized blocks.
void copyStreaming(uint8_t* dst, const uint8_t* src, size_t n);

// Scaling conversion for frames whose size differs from the output's; keeps its context between calls.
class ScalingConverter {
 public:
  ~ScalingConverter();
  int convert(const uint8_t* bgra, size_t bytesPerRow, int width, int height, AVFrame* yuv);

 private:
  SwsContext* ctx_ = nullptr;
};

}  // namespace media_encoder
