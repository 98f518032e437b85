#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace media_encoder {
namespace {

constexpr int kBufferBytes = 256 << 10;
constexpr int64_t kLinkCheckNs = 100'000'000;
// Written data is handed to the disk in steps of this much, so that little is left to wait for when the
// finished file is synced.
constexpr int64_t kWritebackBytes = 4 << 20;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, int* err) {
  std::unique_ptr<OutputFile> f(new OutputFile);
  f->path_ = path;
  f->fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (f->fd_ < 0) {
    *err = AVERROR(errno);
    return nullptr;
  }
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer) f->io_ = avio_alloc_context(buffer, kBufferBytes, 1, f.get(), nullptr, writeThunk, seekThunk);
  if (!f->io_) {
    av_free(buffer);
    *err = AVERROR(ENOMEM);
    return nullptr;
  }
  f->io_->seekable = AVIO_SEEKABLE_NORMAL;
  return f;
}

OutputFile::~OutputFile() {
  closeIo();
  if (fd_ >= 0) ::close(fd_);
}

int OutputFile::closeIo() {
  if (!io_) return 0;
  avio_flush(io_);
  const int rc = io_->error;
  av_freep(&io_->buffer);
  avio_context_free(&io_);
  return rc < 0 ? rc : 0;
}

int OutputFile::writeThunk(void* opaque, uint8_t* buf, int size) {
  return static_cast<OutputFile*>(opaque)->write(buf, size);
}

int64_t OutputFile::seekThunk(void* opaque, int64_t offset, int whence) {
  auto* f = static_cast<OutputFile*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return f->end_.load();
  int64_t to = offset;
  if (whence == SEEK_CUR) to = f->pos_ + offset;
  else if (whence == SEEK_END) to = f->end_.load() + offset;
  else if (whence != SEEK_SET) return AVERROR(EINVAL);
  if (to < 0) return AVERROR(EINVAL);
  f->pos_ = to;
  return to;
}

void OutputFile::reserveFor(int64_t end) {
  if (!reserving_ || ahead_ <= 0 || spaceLow_) return;
  // Extend in steps of the slack, so that the reservation is not asked for at every write.
  if (end + ahead_ - slack_ <= reservedEnd_) return;
  const int64_t from = std::max(reservedEnd_, end_.load());
  // Near the end of the disk, what must stay reserved (ahead - slack) is asked for alone; only when that
  // cannot be had is the disk full.
  for (const int64_t to : {end + ahead_, end + ahead_ - slack_}) {
    if (to <= from) return;
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, from, to - from) == 0) {
      reservedEnd_ = to;
      return;
    }
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
      reserving_ = false;  // a file system that cannot reserve: writes report a full disk as they fail
      return;
    }
    if (errno == EINTR) return;
  }
  spaceLow_ = true;
}

int OutputFile::write(const uint8_t* buf, int size) {
  const int64_t ns = nowNs();
  if (ns - lastLinkCheckNs_ >= kLinkCheckNs) {
    lastLinkCheckNs_ = ns;
    checkLink();
  }
  reserveFor(pos_ + size);
  int done = 0;
  while (done < size) {
    ssize_t r = ::pwrite(fd_, buf + done, size_t(size - done), pos_ + done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      const int err = AVERROR(errno);
      pos_ += done;
      if (pos_ > end_.load()) end_ = pos_;
      return err;
    }
    done += int(r);
  }
  pos_ += done;
  if (pos_ > end_.load()) end_ = pos_;
  if (end_.load() - writebackFrom_ >= kWritebackBytes) {
    ::sync_file_range(fd_, writebackFrom_, end_.load() - writebackFrom_, SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = end_.load();
  }
  return done;
}

void OutputFile::checkLink() {
  struct stat st;
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 0) unlinked_ = true;
}

void OutputFile::releaseReserve() {
  if (fd_ < 0 || reservedEnd_ <= 0) return;
  const int64_t end = std::max<int64_t>(end_.load(), [&] {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? int64_t(st.st_size) : int64_t(0);
  }());
  // Blocks kept beyond the end go with a truncation to the same size on most file systems, and with a hole
  // punched on those (tmpfs) that keep them.
  if (::ftruncate(fd_, end) != 0) {
    // The size is unchanged; the reserve stays allocated until the file is removed.
  }
  if (reservedEnd_ > end) ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, end, reservedEnd_ - end);
  reservedEnd_ = 0;
}

}  // namespace media_encoder
