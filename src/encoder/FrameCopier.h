#pragma once
// Copies a pushed frame into the library's buffer with the help of a few threads, so that the push returns
// sooner. The rows are cut into bands that each thread claims in turn: the pushing thread claims too, so a
// helper that is slow to wake costs nothing but its share.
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

 private:
  void claimBands();
  void copyBand(int index);
  void helperLoop();

  struct Job {
    uint8_t* dst = nullptr;
    size_t dstStride = 0;
    const uint8_t* src = nullptr;
    size_t srcStride = 0;
    size_t rowBytes = 0;
    int rows = 0;
  } job_;
  std::atomic<uint32_t> generation_{0};
  std::atomic<int> nextBand_{0};
  std::atomic<int> bandsDone_{0};
  int bands_ = 1;
  std::atomic<bool> quit_{false};
  std::vector<std::thread> helpers_;
};

}  // namespace media_encoder
