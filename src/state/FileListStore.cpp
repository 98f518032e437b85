#include "state/FileListStore.h"

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <sys/stat.h>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "state/AppDelegate.h"
#include "state/TZLog.h"

using foundation::PlistArray;
using foundation::PlistDict;
using foundation::PlistFileStatus;
using foundation::PlistValue;
namespace fs = std::filesystem;

PlistDict FileListEntry::toDictionary() const {
  PlistDict d{{"path", path}, {"name", name}, {"date", date}};
  if (isImage) {
    d["duration"] = PlistValue(0);
    d["size"] = PlistValue(imageSize);
    d["isImage"] = PlistValue(1);
  } else {
    d["duration"] = PlistValue(duration);
    d["size"] = PlistValue(size);
    d["isVideo"] = PlistValue(isVideo ? 1 : 0);
  }
  return d;
}

namespace {

bool isBlank(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str().find_first_not_of(" \t\r\n") == std::string::npos;
}

// "<path>.corrupt-<stamp>", with "_1", "_2", ... when that name is taken.
std::string asideName(const std::string& path) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", std::localtime(&now));
  const std::string base = path + ".corrupt-" + stamp;
  std::string name = base;
  std::error_code ec;
  for (int n = 1; fs::exists(name, ec); ++n) name = base + "_" + std::to_string(n);
  return name;
}

// What tells one state of the file from another without reading it.
struct FileId {
  dev_t dev;
  ino_t ino;
  off_t size;
  int64_t mtimeNs, ctimeNs;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> fileId(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

// Lists from this length on are written by a thread of their own: the window goes on while the file is written.
constexpr size_t kBackgroundFrom = 10000;

// The background writer: the latest list handed to it is written (older ones it had not begun are skipped).
// Made once and never destroyed, so no thread outlives its object at exit; pending writes are finished at exit.
class Writer {
 public:
  static Writer& shared() {
    static Writer* w = [] {
      auto* made = new Writer;
      std::atexit([] { Writer::shared().flush(); });
      return made;
    }();
    return *w;
  }
  void write(std::string path, std::shared_ptr<const PlistValue> list, uint64_t generation) {
    std::lock_guard lock(m_);
    path_ = std::move(path);
    job_ = std::move(list);
    jobGeneration_ = generation;
    wake_.notify_one();
  }
  void flush() {
    std::unique_lock lock(m_);
    idle_.wait(lock, [this] { return !job_ && !busy_; });
  }
  struct Done {
    uint64_t generation = 0;
    bool ok = true;
    std::optional<FileId> id;
  };
  Done done() {
    std::lock_guard lock(m_);
    return done_;
  }

 private:
  Writer() { std::thread([this] { run(); }).detach(); }
  void run() {
    std::unique_lock lock(m_);
    for (;;) {
      wake_.wait(lock, [this] { return job_ != nullptr; });
      std::shared_ptr<const PlistValue> list = std::move(job_);
      const std::string path = path_;
      const uint64_t generation = jobGeneration_;
      busy_ = true;
      lock.unlock();
      const bool ok = foundation::writePlistFile(path, *list) == PlistFileStatus::Ok;
      std::optional<FileId> id = ok ? fileId(path) : std::nullopt;
      list.reset();
      if (!ok)
        dispatch::main().async([] {
          foundation::consoleLog("存储数据失败");
          TZLog::showMessage("FileListStore::addEntry", __LINE__);
        });
      lock.lock();
      done_ = {generation, ok, id};
      busy_ = false;
      if (!job_) idle_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable wake_, idle_;
  std::string path_;
  std::shared_ptr<const PlistValue> job_;
  uint64_t jobGeneration_ = 0;
  bool busy_ = false;
  Done done_;
};

// The list as last read or written, so that a stop does not parse the whole file again: used while the file
// is the one it was taken from, or while the background writer has still to write it. Main thread.
struct Cached {
  std::string path;
  std::optional<FileId> id;
  std::shared_ptr<const PlistValue> list;  // an array
  uint64_t generation = 0;
  bool pending = false;  // handed to the background writer, not yet written
};

Cached& cached() {
  static Cached c;
  return c;
}

void remember(const std::string& path, PlistValue list) {
  Cached& c = cached();
  c.path = path;
  c.id = fileId(path);
  c.list = std::make_shared<const PlistValue>(std::move(list));
  c.pending = false;
  ++c.generation;
}

// Takes in what the background writer finished: the file's identity, or a failure that leaves the file as
// it was (the list is read from it again).
void collectWrites() {
  Cached& c = cached();
  if (!c.pending) return;
  const Writer::Done d = Writer::shared().done();
  if (d.generation < c.generation) return;
  c.pending = false;
  if (d.ok)
    c.id = d.id;
  else
    c.path.clear();
}

}  // namespace

PlistArray FileListStore::readList(const std::string& path, bool* keep) {
  if (keep) *keep = false;
  Cached& c = cached();
  collectWrites();
  if (!c.path.empty() && c.path == path && (c.pending || fileId(path) == c.id)) return c.list->toArray();
  if (c.pending) FileListStore::flush();  // another list's write goes first
  c.path.clear();
  const std::optional<FileId> before = fileId(path);
  PlistFileStatus status;
  PlistValue v = foundation::readPlistFile(path, &status);
  if (status == PlistFileStatus::Ok && v.type() == PlistValue::Type::Array) {
    if (fileId(path) == before) {
      c.path = path;
      c.id = before;
      c.list = std::make_shared<const PlistValue>(v);
      ++c.generation;
    }
    return v.toArray();
  }
  if (status == PlistFileStatus::Missing) return {};
  if (status == PlistFileStatus::Corrupt && isBlank(path)) return {};
  // Keep what the user had: the next write must not replace it.
  const std::string aside = asideName(path);
  std::error_code ec;
  fs::rename(path, aside, ec);
  const char* why = status == PlistFileStatus::Unreadable ? "unreadable"
                    : status == PlistFileStatus::Ok        ? "not a list"
                                                           : "corrupt";
  if (ec) {
    foundation::consoleLog("recordings list %s is %s and could not be moved aside (%s); it is left as it is",
                           path.c_str(), why, ec.message().c_str());
    if (keep) *keep = true;
  } else {
    foundation::consoleLog("recordings list %s is %s; moved aside to %s, starting a new list", path.c_str(), why,
                           aside.c_str());
  }
  return {};
}

void FileListStore::flush() {
  if (!cached().pending) return;
  Writer::shared().flush();
  collectWrites();
}

bool FileListStore::writeList(const std::string& path, PlistArray list) {
  flush();
  cached().path.clear();
  PlistValue value(std::move(list));
  if (foundation::writePlistFile(path, value) != PlistFileStatus::Ok) return false;
  remember(path, std::move(value));
  return true;
}

bool FileListStore::addEntry(const FileListEntry& entry) { return addEntry(entry, AppDelegate::plistPath()); }

bool FileListStore::addEntry(const FileListEntry& entry, const std::string& path) {
  bool keep = false;
  PlistArray old = readList(path, &keep);
  if (!keep) {
    PlistArray list;
    list.reserve(old.size() + 1);
    list.push_back(PlistValue(entry.toDictionary()));
    std::move(old.begin(), old.end(), std::back_inserter(list));
    if (list.size() >= kBackgroundFrom) {
      Cached& c = cached();
      c.path = path;
      c.list = std::make_shared<const PlistValue>(std::move(list));
      c.pending = true;
      Writer::shared().write(path, c.list, ++c.generation);
      return true;
    }
    if (writeList(path, std::move(list))) return true;
  }
  foundation::consoleLog("存储数据失败");
  TZLog::showMessage("FileListStore::addEntry", __LINE__);
  return false;
}
