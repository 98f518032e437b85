#include "state/FileListStore.h"

#include <condition_variable>
#include <deque>
#include <functional>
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

// The list in the file at path: a missing, empty or whitespace-only file is an empty list; one that cannot be
// read or is no array is moved aside (logged) and reads empty, or sets *keep when it cannot be moved. Any thread.
PlistArray readListFile(const std::string& path, bool* keep, PlistFileStatus* statusOut = nullptr) {
  *keep = false;
  PlistFileStatus status;
  PlistValue v = foundation::readPlistFile(path, &status);
  if (statusOut) *statusOut = status;
  if (status == PlistFileStatus::Ok && v.type() == PlistValue::Type::Array) return v.toArray();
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
    *keep = true;
  } else {
    foundation::consoleLog("recordings list %s is %s; moved aside to %s, starting a new list", path.c_str(), why,
                           aside.c_str());
  }
  if (statusOut) *statusOut = PlistFileStatus::Corrupt;
  return {};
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
// A list file from this size on (about 1,000 entries), or one that is no regular file, is read by that thread
// too when an entry is to go on top of it and it is not in memory (the first stop of a run): the entry waits
// there, with any that follow before the read ends.
constexpr off_t kBackgroundReadFrom = 256 * 1024;

bool readsInBackground(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode) || st.st_size >= kBackgroundReadFrom;
}

// The background writer: the latest list handed to it is written (older ones it had not begun are skipped).
// It also reads a list file and puts the entries given meanwhile on top, then writes that list.
// Made once and never destroyed, so no thread outlives its object at exit; pending work is finished at exit.
class Writer {
 public:
  static Writer& shared() {
    static Writer* w = [] {
      auto* made = new Writer;
      std::atexit([] { Writer::shared().flush(true); });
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
  // Reads the list at path and puts entry on top of it, then writes it.
  void load(std::string path, PlistValue entry, uint64_t generation) {
    std::lock_guard lock(m_);
    load_.emplace(Load{std::move(path), generation, {}, false});
    load_->entries.push_back(std::move(entry));
    wake_.notify_one();
  }
  // Adds an entry above those of the load of that generation, while its file is still being read; answers
  // false once the read has ended (its list is then in loaded()).
  bool addToLoad(uint64_t generation, PlistValue entry) {
    std::lock_guard lock(m_);
    if (!load_ || load_->generation != generation) return false;
    load_->entries.push_back(std::move(entry));
    return true;
  }
  struct ReadResult {
    std::shared_ptr<const PlistValue> list;  // the list read from the file, to keep; none when taken from a load
    PlistArray rows;                          // the list for the caller
    std::optional<FileId> id;                 // the file's identity, when it did not change during the read
  };
  // Reads the list at path for readListSoon; the list the load of generation *load made is taken instead
  // (its file is not written yet). then runs on the main queue.
  void read(std::string path, std::optional<uint64_t> load, std::function<void(ReadResult)> then) {
    std::lock_guard lock(m_);
    reads_.push_back(Read{std::move(path), load, std::move(then)});
    wake_.notify_one();
  }
  // Waits for the writes and loads handed over; withReads: for the reads too (at exit).
  void flush(bool withReads = false) {
    std::unique_lock lock(m_);
    idle_.wait(lock, [&] { return !job_ && !load_ && !busy_ && (!withReads || (reads_.empty() && !reading_)); });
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
  // The list the last ended load made (none when its file could not be read or kept), with its generation.
  struct Loaded {
    uint64_t generation = 0;
    std::shared_ptr<const PlistValue> list;
  };
  Loaded loaded() {
    std::lock_guard lock(m_);
    return loaded_;
  }

 private:
  struct Load {
    std::string path;
    uint64_t generation;
    std::vector<PlistValue> entries;  // in the order given: the last goes on top
    bool reading;
  };

  struct Read {
    std::string path;
    std::optional<uint64_t> load;
    std::function<void(ReadResult)> then;
  };

  Writer() { std::thread([this] { run(); }).detach(); }
  void run() {
    std::unique_lock lock(m_);
    for (;;) {
      wake_.wait(lock, [this] { return job_ != nullptr || (load_ && !load_->reading) || !reads_.empty(); });
      if (load_ && !load_->reading) {
        readLoad(lock);
        continue;
      }
      if (!reads_.empty()) {
        readForCaller(lock);
        continue;
      }
      std::shared_ptr<const PlistValue> list = std::move(job_);
      const std::string path = path_;
      const uint64_t generation = jobGeneration_;
      busy_ = true;
      lock.unlock();
      const bool ok = foundation::writePlistFile(path, *list) == PlistFileStatus::Ok;
      std::optional<FileId> id = ok ? fileId(path) : std::nullopt;
      list.reset();
      if (!ok) reportFailure();
      lock.lock();
      done_ = {generation, ok, id};
      busy_ = false;
      if (!job_ && !load_) idle_.notify_all();
    }
  }
  // Reads the load's file unlocked; then, at once under the lock, ends the load and makes its list (the
  // entries on top, the last given first), which is written next.
  void readLoad(std::unique_lock<std::mutex>& lock) {
    load_->reading = true;
    const std::string path = load_->path;
    lock.unlock();
    bool keep = false;
    PlistArray old = readListFile(path, &keep);
    lock.lock();
    Load l = std::move(*load_);
    load_.reset();
    if (keep) {
      loaded_ = {l.generation, nullptr};
      done_ = {l.generation, false, std::nullopt};
      lock.unlock();
      reportFailure();
      lock.lock();
      if (!job_) idle_.notify_all();
      return;
    }
    PlistArray list;
    list.reserve(l.entries.size() + old.size());
    std::move(l.entries.rbegin(), l.entries.rend(), std::back_inserter(list));
    std::move(old.begin(), old.end(), std::back_inserter(list));
    loaded_ = {l.generation, std::make_shared<const PlistValue>(std::move(list))};
    if (!job_) {
      path_ = path;
      job_ = loaded_.list;
      jobGeneration_ = l.generation;
    }
  }
  // A read for readListSoon, unlocked: the list of the load it waited for, else the file (moved aside when
  // corrupt). The caller's copy is made here too, off the main thread.
  void readForCaller(std::unique_lock<std::mutex>& lock) {
    Read r = std::move(reads_.front());
    reads_.pop_front();
    ReadResult result;
    // Loads go first: the one waited for has ended.
    const bool ofLoad = r.load && loaded_.generation == *r.load;
    const std::shared_ptr<const PlistValue> fromLoad = ofLoad ? loaded_.list : nullptr;
    const bool loadFailed = ofLoad && !fromLoad;
    reading_ = true;
    lock.unlock();
    if (fromLoad) {
      result.rows = fromLoad->toArray();
    } else if (!loadFailed) {
      const std::optional<FileId> before = fileId(r.path);
      bool keep = false;
      PlistFileStatus status;
      PlistArray list = readListFile(r.path, &keep, &status);
      if (status == PlistFileStatus::Ok && before && fileId(r.path) == before) {
        result.id = before;
        result.list = std::make_shared<const PlistValue>(list);
      }
      result.rows = std::move(list);
    }
    dispatch::main().async([then = std::move(r.then), result = std::move(result)]() mutable { then(std::move(result)); });
    lock.lock();
    reading_ = false;
    idle_.notify_all();
  }
  static void reportFailure() {
    dispatch::main().async([] {
      foundation::consoleLog("存储数据失败");
      TZLog::showMessage("FileListStore::addEntry", __LINE__);
    });
  }
  std::mutex m_;
  std::condition_variable wake_, idle_;
  std::string path_;
  std::shared_ptr<const PlistValue> job_;
  uint64_t jobGeneration_ = 0;
  std::optional<Load> load_;
  Loaded loaded_;
  std::deque<Read> reads_;
  bool busy_ = false;
  bool reading_ = false;
  Done done_;
};

// The list as last read or written, so that a stop does not parse the whole file again: used while the file
// is the one it was taken from, or while the background writer has still to write it. Main thread.
struct Cached {
  std::string path;
  std::optional<FileId> id;
  std::shared_ptr<const PlistValue> list;  // an array; none while loading
  uint64_t generation = 0;
  bool pending = false;  // handed to the background writer, not yet written
  bool loading = false;  // the background writer reads the file at path, entries waiting to go on top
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
  c.loading = false;
  ++c.generation;
}

// Takes in what the background writer finished: the list a load made (still to be written), the file's
// identity, or a failure that leaves the file as it was (the list is read from it again).
void collectWrites() {
  Cached& c = cached();
  if (c.loading) {
    const Writer::Loaded l = Writer::shared().loaded();
    if (l.generation != c.generation) return;
    c.loading = false;
    if (!l.list) {
      c.path.clear();
      return;
    }
    c.list = l.list;
    c.pending = true;
  }
  if (!c.pending) return;
  const Writer::Done d = Writer::shared().done();
  if (d.generation < c.generation) return;
  c.pending = false;
  if (d.ok)
    c.id = d.id;
  else
    c.path.clear();
}

// Whether the list in memory stands for the file at path.
bool known(const std::string& path) {
  const Cached& c = cached();
  return !c.path.empty() && c.path == path && (c.pending || fileId(path) == c.id);
}

}  // namespace

PlistArray FileListStore::readList(const std::string& path, bool* keep) {
  if (keep) *keep = false;
  Cached& c = cached();
  collectWrites();
  if (c.loading) FileListStore::flush();  // the entries waiting for the read are part of the list
  if (known(path)) return c.list->toArray();
  if (c.pending) FileListStore::flush();  // another list's write goes first
  c.path.clear();
  const std::optional<FileId> before = fileId(path);
  bool kept = false;
  PlistFileStatus status;
  PlistArray list = readListFile(path, &kept, &status);
  if (keep) *keep = kept;
  if (status == PlistFileStatus::Ok && fileId(path) == before) {
    c.path = path;
    c.id = before;
    c.list = std::make_shared<const PlistValue>(list);
    ++c.generation;
  }
  return list;
}

std::optional<PlistArray> FileListStore::readListSoon(const std::string& path, std::function<void(PlistArray)> done) {
  Cached& c = cached();
  collectWrites();
  if (!c.loading) {
    if (known(path)) return c.list->toArray();
    if (!readsInBackground(path)) return readList(path);
  }
  // Read by the list's thread: after the load in progress, whose list it takes, or from the file. A list read
  // from the file is kept when nothing was entered or written meanwhile and the file did not change.
  const uint64_t generation = c.generation;
  const bool fromLoad = c.loading && c.path == path;
  Writer::shared().read(path, fromLoad ? std::optional<uint64_t>(generation) : std::nullopt,
                        [path, generation, done = std::move(done)](Writer::ReadResult r) mutable {
                          Cached& c = cached();
                          collectWrites();
                          if (r.list && c.generation == generation && !c.loading && !c.pending) {
                            c.path = path;
                            c.id = r.id;
                            c.list = std::move(r.list);
                            ++c.generation;
                          }
                          done(std::move(r.rows));
                        });
  return std::nullopt;
}

void FileListStore::flush() {
  if (!cached().pending && !cached().loading) return;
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
  Cached& c = cached();
  collectWrites();
  if (c.loading && c.path == path) {
    if (Writer::shared().addToLoad(c.generation, PlistValue(entry.toDictionary()))) return true;
    collectWrites();  // the read has just ended: its list is in memory
  }
  if (!c.loading && !known(path) && readsInBackground(path)) {
    flush();  // another list's write goes first
    c.path = path;
    c.id.reset();
    c.list.reset();
    c.pending = false;
    c.loading = true;
    Writer::shared().load(path, PlistValue(entry.toDictionary()), ++c.generation);
    return true;
  }
  bool keep = false;
  PlistArray old = readList(path, &keep);
  if (!keep) {
    PlistArray list;
    list.reserve(old.size() + 1);
    list.emplace_back(entry.toDictionary());
    std::move(old.begin(), old.end(), std::back_inserter(list));
    if (list.size() >= kBackgroundFrom) {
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
