// What a run that ended without quitting (killed, the power cut) left behind: a recording the encoder could
// not finish, and the default devices switched to the loop-back device. The next launch mends both.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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

bool listed(const std::string& path) {
  for (const auto& v : FileListStore::readList(AppDelegate::plistPath())) {
    if (v.type() != foundation::PlistValue::Type::Dict) continue;
    const auto& d = v.toDict();
    const auto it = d.find("path");
    if (it != d.end() && it->second.toString() == path) return true;
  }
  return false;
}

void listRecovered(const RecoveredRecording& r) {
  // Once: a launch killed between the entry and the end of the recovery finds it listed already.
  if (listed(r.path)) return;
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
  if (!recoveryQueue_) recoveryQueue_ = dispatch::SerialQueue::create("RecoveryQueue");
  if (!recoveryQueue_) return;
  recoveryQueue_->async([folder] {
    std::vector<RecoveredRecording> recovered = EncodeManager::recoverUnfinished(folder);
    if (recovered.empty()) return;
    dispatch::main().async([recovered = std::move(recovered)] {
      for (const RecoveredRecording& r : recovered) listRecovered(r);
    });
  });
}
