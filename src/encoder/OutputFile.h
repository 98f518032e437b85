#pragma once
// One output file, written by libavformat through an AVIOContext on our own descriptor, so that:
// - the bytes counted are those that reached the file;
// - disk space is reserved (fallocate, size kept) a few seconds ahead of the writes: a disk that cannot give
//   more is known while what is already recorded still fits;
// - a file whose last name went away (its folder removed) is noticed while recording.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
struct AVIOContext;
}

namespace media_encoder {

class OutputFile {
 public:
  // Creates (truncates) the file. Null with *err set to a negative AVERROR.
  static std::unique_ptr<OutputFile> create(const std::string& path, int* err);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  AVIOContext* io() const { return io_; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Bytes the file holds (the end of the furthest write).
  int64_t bytes() const { return end_.load(); }
  // Keep `ahead` bytes allocated beyond the end of the writes, never less than `ahead - slack` (the
  // reservation grows in steps of `slack`, at most `ahead`); 0 stops reserving.
  void setReserve(int64_t ahead, int64_t slack) {
    ahead_ = ahead;
    slack_ = std::clamp<int64_t>(slack, 0, ahead);
  }
  // The reservation could not be extended: the disk (or quota) is about full.
  bool spaceLow() const { return spaceLow_.load(); }
  // The file has no name any more: its folder (or the file) was removed.
  bool unlinked() const { return unlinked_.load(); }
  // Looks at the link count now.
  void checkLink();

  // Flushes and frees the AVIOContext; the descriptor stays open. 0 or a negative AVERROR.
  int closeIo();
  // Gives back the space reserved beyond the end of the file.
  void releaseReserve();

 private:
  OutputFile() = default;
  static int writeThunk(void* opaque, uint8_t* buf, int size);
  static int64_t seekThunk(void* opaque, int64_t offset, int whence);
  int write(const uint8_t* buf, int size);
  void reserveFor(int64_t end);

  std::string path_;
  int fd_ = -1;
  AVIOContext* io_ = nullptr;
  int64_t pos_ = 0;
  std::atomic<int64_t> end_{0};
  int64_t ahead_ = 0;
  int64_t slack_ = 0;
  int64_t reservedEnd_ = 0;
  int64_t writebackFrom_ = 0;
  bool reserving_ = true;
  std::atomic<bool> spaceLow_{false};
  std::atomic<bool> unlinked_{false};
  int64_t lastLinkCheckNs_ = 0;
};

}  // namespace media_encoder
