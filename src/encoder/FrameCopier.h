#pragma once
// Copies a pushed frame into the library's buffer, or converts it to 4:2:0 on the way, with the help of a
// few threads, so that the push returns sooner. The rows are cut into bands that each thread claims in turn:
// the pushing thread claims too, so a helper that is slow to wake costs nothing but its share.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace media_encoder {

class FrameCopier {
 public:
  explicit FrameCopier(int helpers);
  ~FrameCopier();
  FrameCopier(const FrameCopier&) = delete;
  FrameCopier& operator=(const FrameCopier&) = delete;

  void copy(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, size_t rowBytes, int rows);

  // BGRA to planar 4:2:0 BT.709 (as convertBgra), into planes of evenUp(width) x evenUp(height).
  void convert(const uint8_t* bgra, size_t bytesPerRow, int width, int height, uint8_t* y, int yStride, uint8_t* u,
               int uStride, uint8_t* v, int vStride);

 private:
  void run();
  void claimBands();
  void copyBand(int index);
  void convertBand(int index);
  void helperLoop();

  struct Job {
    bool convert = false;
    uint8_t* dst = nullptr;
    size_t dstStride = 0;
    const uint8_t* src = nullptr;
    size_t srcStride = 0;
    size_t rowBytes = 0;
    int rows = 0;
    int width = 0;
    uint8_t* planes[3] = {};
    int strides[3] = {};
  } job_;
  std::atomic<uint32_t> generation_{0};
  std::atomic<int> nextBand_{0};
  std::atomic<int> bandsDone_{0};
  int bands_ = 1;
  std::atomic<bool> quit_{false};
  std::vector<std::thread> helpers_;
};

}  // namespace media_encoder
