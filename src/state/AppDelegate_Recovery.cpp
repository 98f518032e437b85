// What a run that ended without quitting (killed, the power cut) left behind: a recording the encoder could
// not finish, and the default devices switched to the loop-back device. The next launch mends both.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/EncodeManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "state/AppDelegate.h"
#include "state/FileListStore.h"
#include "state/LanguageManager.h"

namespace fs = std::filesystem;

namespace {

// Held for the life of the process (the kernel lets go when it ends, however it ends): a second instance,
// started where the session bus cannot hand the launch over, leaves the first one's recordings and
// devices alone.
bool holdsInstanceLock() {
  static int fd = -2;
  if (fd != -2) return fd >= 0;
  const std::string folder = foundation::paths::cacheHome() + "/" + LanguageManager::getCurrentBundleIdentifier();
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string path = folder + "/instance.lock";
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Nothing can tell another instance apart: the launch goes on as the only one.
    foundation::consoleLog("%s cannot be opened (%s): taken as the only instance", path.c_str(), std::strerror(errno));
    fd = -1;
    return true;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    fd = -1;
    return false;
  }
  return true;
}

bool listedIn(const foundation::PlistArray& list, const std::string& path) {
  for (const auto& v : list) {
    if (v.type() != foundation::PlistValue::Type::Dict) continue;
    const auto& d = v.toDict();
    const auto it = d.find("path");
    if (it != d.end() && it->second.toString() == path) return true;
  }
  return false;
}

void addRecovered(const RecoveredRecording& r) {
  FileListEntry entry;
  entry.path = r.path;
  entry.name = fs::path(r.path).filename().string();
  entry.duration = r.seconds;
  std::error_code ec;
  const uintmax_t bytes = fs::file_size(r.path, ec);
  entry.size = ec ? r.size : static_cast<double>(bytes);
  entry.date = AppDelegate::dateToString(AppDelegate::getNowTimeTimestamp());
  entry.isVideo = r.isVideo;
  foundation::consoleLog("a recording left unfinished by a run that did not quit is finished and listed: %s (%.2f s, %.0f bytes)",
                         r.path.c_str(), entry.duration, entry.size);
  FileListStore::addEntry(entry);
}

// Main thread. Lists the recording once (a launch killed between the entry and the end of the recovery finds
// it listed already), then runs `then`. A long list not in memory is read by the list's thread meanwhile:
// the first window goes on.
void listRecovered(const RecoveredRecording& r, const std::function<void()>& then) {
  auto withList = [r, then](const foundation::PlistArray& list) {
    if (!listedIn(list, r.path)) addRecovered(r);
    then();
  };
  if (const auto now = FileListStore::readListSoon(AppDelegate::plistPath(), withList)) withList(*now);
}

}  // namespace

void AppDelegate::recoverUnfinishedRun() {
  if (!holdsInstanceLock()) {
    foundation::consoleLog("another instance is running: its recordings and the devices it switched are left to it");
    return;
  }
  foundation::UserDefaults& d = foundation::UserDefaults::standard();
  if (d.hasKey("PreviousDefaultInputUID") || d.hasKey("PreviousDefaultOutputUID")) {
    foundation::consoleLog("the default devices switched by a run that did not quit are given back");
    sharedInstance()->recordManager()->restoreSystemDefaults();
  }
  const std::string folder = foundation::paths::moviesDirectory() + "/" + foundation::Bundle::main().bundleName();
  if (!foundation::paths::fileExists(folder)) return;
  AppDelegate* s = sharedInstance();
  if (!s->recoveryQueue_) s->recoveryQueue_ = dispatch::SerialQueue::create("RecoveryQueue");
  if (!s->recoveryQueue_) return;
  // Each recording is listed before the encoder removes its mark: a run that ends in between finds it again
  // (and finds it listed).
  s->recoveryQueue_->async([folder] {
    EncodeManager::recoverUnfinished(folder, [](const RecoveredRecording& r) {
      // Waited for, but not without end: a main thread that is ending (and joining this queue) never lists.
      struct Handoff {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
      };
      auto handoff = std::make_shared<Handoff>();
      dispatch::main().async([handoff, r] {
        listRecovered(r, [handoff] {
          std::lock_guard<std::mutex> lock(handoff->mutex);
          handoff->done = true;
          handoff->cv.notify_all();
        });
      });
      std::unique_lock<std::mutex> lock(handoff->mutex);
      handoff->cv.wait_for(lock, std::chrono::seconds(10), [&] { return handoff->done; });
    });
  });
}
