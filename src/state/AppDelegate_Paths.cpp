// Output paths, the recordings-list path, dates and the clocks.
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Paths.h"
#include "state/AppDelegate.h"
#include "state/LanguageManager.h"
#include "state/TZLog.h"

namespace fpaths = foundation::paths;

std::string AppDelegate::getFileNameForNowTime() {
  return foundation::formatDate(foundation::wallClockNow(), "yyyyMMdd_HHmmss");
}

std::string AppDelegate::dateToString(double secondsSince1970) {
  return foundation::formatDate(secondsSince1970, "yyyy/MM/dd HH:mm:ss");
}

double AppDelegate::getNowTimeTimestamp() { return foundation::wallClockNow(); }

double AppDelegate::getElapsedClock() { return foundation::monotonicNow(); }

std::string AppDelegate::createoutputPath(bool isVideo) {
  const std::string stamp = getFileNameForNowTime();
  const std::string folder = fpaths::moviesDirectory() + "/" + foundation::Bundle::main().bundleName();
  if (!fpaths::fileExists(folder)) fpaths::createDirectories(folder);

  AppDelegate* shared = sharedInstance();
  std::string ext;
  if (isVideo) {
    const long i = shared->videoTypeBoxIndex;
    ext = i >= 0 && static_cast<size_t>(i) < shared->videoTypes.size() ? shared->videoTypes[static_cast<size_t>(i)]
                                                                        : std::string(".mp4");
  } else {
    ext = shared->audioExtensionTitle ? shared->audioExtensionTitle() : std::string();
    if (ext.empty()) {
      const long i = shared->audioExtensionIndex;
      ext = i >= 0 && static_cast<size_t>(i) < shared->audioExtensions.size()
                ? shared->audioExtensions[static_cast<size_t>(i)]
                : std::string(".mp3");
    }
  }
  // A second recording within the same second must not overwrite the first.
  const std::string base = folder + "/" + stamp;
  std::string path = base + ext;
  for (int n = 1; fpaths::fileExists(path); ++n) path = base + "_" + std::to_string(n) + ext;
  return path;
}

std::string AppDelegate::plistPath() {
  TZLOG_TRACE();
  const std::string folder = fpaths::cacheHome() + "/" + LanguageManager::getCurrentBundleIdentifier();
  if (!fpaths::fileExists(folder)) fpaths::createDirectories(folder);
  const std::string path = folder + "/filelist.plist";
  if (!fpaths::fileExists(path)) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) std::fclose(f);
  }
  TZLOG_TRACE();
  return path;
}
