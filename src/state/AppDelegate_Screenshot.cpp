// Screenshots of the main display: a PNG beside the recordings, listed at the top of the recordings list
// once it is on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <QBuffer>
#include <QByteArray>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Sound.h"
#include "platform/windowserver/WindowServer.h"
#include "state/AppDelegate.h"
#include "state/FileListStore.h"
#include "state/LanguageManager.h"
#include "state/QVAlertBlocks.h"
#include "state/TZLog.h"

namespace ws = windowserver;

namespace {

// Writes the bytes to a temporary file beside path and renames it over path; "" or the reason it failed.
std::string writeAtomically(const std::string& path, const QByteArray& bytes) {
  std::string tmp = path + ".tmp.XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return std::strerror(errno);
  const char* p = bytes.constData();
  size_t left = static_cast<size_t>(bytes.size());
  std::string error;
  while (left > 0 && error.empty()) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno != EINTR) error = std::strerror(errno);
      continue;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (error.empty() && ::fsync(fd) != 0) error = std::strerror(errno);
  ::fchmod(fd, 0644);
  if (::close(fd) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty() && std::rename(tmp.c_str(), path.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) ::unlink(tmp.c_str());
  return error;
}

}  // namespace

QImage AppDelegate::getmainDesktopImage() {
  const auto main = ws::mainScreen();
  if (!main) return {};
  const ws::Image shot = ws::imageOfScreenRect(ws::windowServerRectFromRootRect(main->frame));
  if (shot.isNull()) return {};
  QImage image(shot.data.data(), shot.width, shot.height, static_cast<qsizetype>(shot.bytesPerRow),
               QImage::Format_ARGB32_Premultiplied);
  // Own the pixels, opaque.
  return image.convertToFormat(QImage::Format_RGB32);
}

std::string AppDelegate::saveImage(const QImage& image) {
  const std::string folder = foundation::paths::moviesDirectory() + "/" + foundation::Bundle::main().bundleName();
  if (!foundation::paths::fileExists(folder)) foundation::paths::createDirectories(folder);
  const std::string base = folder + "/" + getFileNameForNowTime();
  std::string path = base + ".png";
  // A second screenshot within the same second must not replace the first.
  for (int n = 1; foundation::paths::fileExists(path); ++n) path = base + "_" + std::to_string(n) + ".png";

  QByteArray png;
  std::string error;
  if (image.isNull()) {
    error = "no picture of the screen";
  } else {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) error = "the picture could not be encoded";
  }
  if (error.empty()) error = writeAtomically(path, png);
  const bool saved = error.empty();
  foundation::consoleLog("Save Image: %d", saved ? 1 : 0);
  TZLOG_TRACE();
  if (!saved) {
    foundation::consoleLog("screenshot %s not saved: %s", path.c_str(), error.c_str());
    QVAlertBlocks::showModleMessage(LanguageManager::localizedStringForKey("Alert_SaveImage_Message") + "\n" + error,
                                    LanguageManager::localizedStringForKey("Alert_Title"));
    return {};
  }

  FileListEntry entry;
  entry.path = path;
  entry.name = std::filesystem::path(path).filename().string();
  entry.imageSize = static_cast<uint64_t>(png.size());
  entry.date = dateToString(getNowTimeTimestamp());
  entry.isImage = true;
  FileListStore::addEntry(entry);
  return path;
}

void AppDelegate::screenshort(ui::Control*) {
  // Kept by the shared state until the next screenshot: a sound that goes stops playing.
  std::shared_ptr<ui::Sound>& shutter = sharedInstance()->shutterSound_;
  shutter = ui::Sound::soundNamed("Capture");
  if (shutter) shutter->play();
  saveImage(getmainDesktopImage());
}
