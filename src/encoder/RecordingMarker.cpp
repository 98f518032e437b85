#include "RecordingMarker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "Container.h"
#include "EncoderLog.h"
#include "InPlaceIndex.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace media_encoder {
namespace {

constexpr const char* kHeader = "MediaEncoder recording 1";
constexpr const char* kSuffix = ".recording";
constexpr size_t kSuffixLen = 10;
constexpr off_t kMaxMarkerBytes = 1 << 20;

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}
std::string nameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file of a recording, as its mark names it: a plain name in the mark's folder, of a fragmented container.
bool plainRecordingName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return false;
  const Container* c = containerForPath(name);
  return c && c->fragmented;
}

bool isMarkerName(const std::string& name) {
  return name.size() > 1 + kSuffixLen && name[0] == '.' &&
         name.compare(name.size() - kSuffixLen, kSuffixLen, kSuffix) == 0;
}

int syncFolder(const std::string& folder) {
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return -1;
  const int rc = ::fsync(dfd);
  ::close(dfd);
  return rc;
}

struct MarkedPart {
  std::string name;
  std::optional<std::vector<int64_t>> origins;
  bool done = false;
};

// The parts a mark names; none when it is not a mark this library wrote.
std::optional<std::vector<MarkedPart>> parseMarker(const std::string& text) {
  std::vector<MarkedPart> parts;
  size_t at = 0;
  bool first = true;
  while (true) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string::npos) break;  // a line cut short by the end of its writer
    const std::string line = text.substr(at, nl - at);
    at = nl + 1;
    if (first) {
      if (line != kHeader) return std::nullopt;
      first = false;
      continue;
    }
    if (line.rfind("part ", 0) == 0) {
      const std::string name = line.substr(5);
      if (!plainRecordingName(name)) return std::nullopt;
      parts.push_back({name, std::nullopt, false});
      continue;
    }
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    if (space == std::string::npos || (word != "origin" && word != "done")) return std::nullopt;
    char* end = nullptr;
    const char* numbers = line.c_str() + space + 1;
    errno = 0;
    const unsigned long long index = std::strtoull(numbers, &end, 10);
    if (end == numbers || errno != 0 || index >= parts.size()) return std::nullopt;
    if (word == "done") {
      if (*end != '\0') return std::nullopt;
      parts[index].done = true;
      continue;
    }
    std::vector<int64_t> ticks;
    while (*end == ' ') {
      const char* from = end + 1;
      const long long t = std::strtoll(from, &end, 10);
      if (end == from || errno != 0 || t < 0) return std::nullopt;
      ticks.push_back(t);
    }
    if (*end != '\0' || ticks.empty() || ticks.size() > 2) return std::nullopt;
    parts[index].origins = std::move(ticks);
  }
  if (first || parts.empty()) return std::nullopt;
  return parts;
}

struct Probed {
  double seconds = 0;
  bool video = false;
};

std::optional<Probed> probe(const std::string& path) {
  AVFormatContext* fc = nullptr;
  // An explicit "file:" keeps the path from being read as another protocol's address.
  if (avformat_open_input(&fc, ("file:" + path).c_str(), nullptr, nullptr) != 0) return std::nullopt;
  std::optional<Probed> out;
  if (avformat_find_stream_info(fc, nullptr) >= 0 && fc->nb_streams > 0) {
    Probed p;
    p.seconds = fc->duration > 0 ? double(fc->duration) / AV_TIME_BASE : 0;
    for (unsigned i = 0; i < fc->nb_streams; i++)
      if (fc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) p.video = true;
    out = p;
  }
  avformat_close_input(&fc);
  return out;
}

enum class PartOutcome { Finished, KeptFragmented, Empty, Unopened };

// Ends one file its writer left unfinished.
PartOutcome finishPart(const std::string& path, const MarkedPart& part) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    log("%s cannot be opened to be finished (%s)", path.c_str(), std::strerror(errno));
    return PartOutcome::Unopened;
  }
  InPlaceResult r;
  if (part.origins) {
    std::vector<InPlaceTrack> tracks;
    for (int64_t t : *part.origins) tracks.push_back({t});
    r = resumeInPlace(fd, tracks);
  } else {
    // No packet had been written when its writer ended (or its mark could not say): times from 0.
    for (size_t n : {size_t{2}, size_t{1}}) {
      r = resumeInPlace(fd, std::vector<InPlaceTrack>(n));
      if (r.rc == 0 || r.fragments >= 0) break;
    }
  }
  ::close(fd);
  if (r.rc == 0) {
    if (r.droppedBytes > 0)
      log("%s: a cut-short last fragment (%lld bytes) was left out", path.c_str(), static_cast<long long>(r.droppedBytes));
    return PartOutcome::Finished;
  }
  if (r.fragments == 0) return PartOutcome::Empty;
  log("%s is kept fragmented: its index could not be written (%s)", path.c_str(), errorText(r.rc).c_str());
  return PartOutcome::KeptFragmented;
}

std::string readAll(int fd) {
  std::string text;
  char buf[4096];
  off_t at = 0;
  while (at < kMaxMarkerBytes) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, size_t(n));
    at += n;
  }
  return text;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One mark: the recording it names, finished; none when nothing is listed from it.
std::optional<RecoveredRecording> recoverMarker(const std::string& folder, const std::string& markerName) {
  const std::string markerPath = folder + "/" + markerName;
  const int fd = ::open(markerPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;  // removed meanwhile by the recording that ended
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxMarkerBytes) {
    ::close(fd);
    log("%s is not a recording's mark: ignored", markerPath.c_str());
    return std::nullopt;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    log("%s: its recording is still being written by a running process: left alone", markerPath.c_str());
    return std::nullopt;
  }
  // The recording ended between the folder's listing and the lock: its mark is gone.
  if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
    ::close(fd);
    return std::nullopt;
  }
  const auto parts = parseMarker(readAll(fd));
  if (!parts) {
    ::close(fd);
    log("%s cannot be read as a recording's mark: ignored", markerPath.c_str());
    return std::nullopt;
  }
  auto removeMarker = [&] {
    ::unlink(markerPath.c_str());
    syncFolder(folder);
    ::close(fd);
  };

  RecoveredRecording rec;
  bool anyThere = false;
  for (const MarkedPart& part : *parts) {
    const std::string path = folder + "/" + part.name;
    if (!exists(path)) continue;
    anyThere = true;
    if (!part.done) {
      const PartOutcome outcome = finishPart(path, part);
      if (outcome == PartOutcome::Empty) {
        ::unlink(path.c_str());
        log("%s, left unfinished, held nothing that can be played: removed", path.c_str());
        continue;
      }
    }
    const auto info = probe(path);
    if (!info) {
      log("%s, left unfinished, cannot be read: left as it is", path.c_str());
      continue;
    }
    rec.paths.push_back(path);
    rec.seconds += info->seconds;
    rec.video = rec.video || info->video;
  }
  if (!anyThere) {
    log("%s: the recording it marks no longer exists: the mark is removed", markerPath.c_str());
    removeMarker();
    return std::nullopt;
  }
  removeMarker();
  if (rec.paths.empty()) return std::nullopt;
  rec.path = rec.paths.front();
  struct stat fst;
  rec.bytes = ::stat(rec.path.c_str(), &fst) == 0 ? int64_t(fst.st_size) : 0;
  log("%s, left unfinished by a recording that did not end, is finished (%zu file%s, %.2f s)", rec.path.c_str(),
      rec.paths.size(), rec.paths.size() == 1 ? "" : "s", rec.seconds);
  return rec;
}

}  // namespace

std::string RecordingMarker::pathFor(const std::string& firstPath) {
  return folderOf(firstPath) + "/." + nameOf(firstPath) + kSuffix;
}

std::unique_ptr<RecordingMarker> RecordingMarker::create(const std::string& firstPath) {
  std::unique_ptr<RecordingMarker> m(new RecordingMarker);
  m->path_ = pathFor(firstPath);
  m->folder_ = folderOf(firstPath);
  m->fd_ = ::open(m->path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (m->fd_ < 0 || ::flock(m->fd_, LOCK_EX | LOCK_NB) != 0) {
    log("%s cannot be made (%s): a recording cut short by a crash is not finished later", m->path_.c_str(),
        std::strerror(errno));
    return nullptr;
  }
  m->append(kHeader);
  syncFolder(m->folder_);
  if (m->failed_) return nullptr;
  return m;
}

RecordingMarker::~RecordingMarker() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordingMarker::append(const std::string& line) {
  if (failed_ || fd_ < 0) return;
  const std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      log("%s cannot be written (%s)", path_.c_str(), std::strerror(errno));
      return;
    }
    done += size_t(n);
  }
  ::fdatasync(fd_);
}

void RecordingMarker::partOpened(const std::string& path) {
  // A name the journal cannot hold on one line: the later lines would name the wrong part.
  if (folderOf(path) != folder_ || !plainRecordingName(nameOf(path)) || nameOf(path).find('\n') != std::string::npos) {
    failed_ = true;
    return;
  }
  append("part " + nameOf(path));
  part_++;
}

void RecordingMarker::partOrigins(const std::vector<int64_t>& ticks) {
  if (part_ < 0) return;
  std::string line = "origin " + std::to_string(part_);
  for (int64_t t : ticks) line += " " + std::to_string(t);
  append(line);
}

void RecordingMarker::partDone() {
  if (part_ >= 0) append("done " + std::to_string(part_));
}

void RecordingMarker::remove() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

std::vector<RecoveredRecording> recoverFolder(const std::string& folder) {
  std::vector<std::string> markers;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir))
      if (isMarkerName(e->d_name)) markers.emplace_back(e->d_name);
    ::closedir(dir);
  }
  std::vector<RecoveredRecording> out;
  for (const std::string& m : markers)
    if (auto rec = recoverMarker(folder, m)) out.push_back(std::move(*rec));
  return out;
}

}  // namespace media_encoder
