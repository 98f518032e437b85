// The free space of the volume that holds the caches folder, shown beside the recording size.
#include <sys/statvfs.h>

#include <cstdio>
#include <filesystem>

#include "platform/foundation/Paths.h"
#include "state/AppDelegate.h"

void AppDelegate::generateMemoryInfo() {
  struct statvfs st{};
  // A caches folder not made yet lies on the volume of its nearest existing parent.
  std::filesystem::path path = foundation::paths::cacheHome();
  int rc;
  while ((rc = ::statvfs(path.c_str(), &st)) != 0 && path.has_parent_path() && path != path.parent_path())
    path = path.parent_path();
  if (rc != 0) {
    freeSpace = 0;
    totalSpace = 0;
    return;
  }
  freeSpace = static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize) / 1e9;
  totalSpace = static_cast<double>(st.f_blocks) * static_cast<double>(st.f_frsize);
}

std::string AppDelegate::systemFreeSpace() {
  char text[64];
  if (freeSpace > 1.0)
    std::snprintf(text, sizeof text, "%.2f G", freeSpace);
  else
    std::snprintf(text, sizeof text, "%.2f MB", freeSpace * 1024);
  return text;
}
