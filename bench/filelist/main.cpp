// The cost of entering one recording in the recordings list after a stop (put the entry at the top of the list,
// write the file atomically) for lists of 1,000, 10,000 and 100,000 entries: the time the main thread is held
// with the list already in memory (every stop after the first of a run; lists from 10,000 entries on are
// written by a thread of their own), the time until the file is on disk, the same two with the file to be read
// first (the first stop of a run, or the file changed by someone else: a long file is read by that thread
// too); and the parts: the XML writer and the reader alone. Best of three runs, in seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <unistd.h>

#include "platform/foundation/PropertyList.h"
#include "state/FileListStore.h"

using Clock = std::chrono::steady_clock;
using foundation::PlistArray;
using foundation::PlistValue;

namespace {

FileListEntry entry(int i) {
  FileListEntry e;
  e.name = "Screentake_20261219_" + std::to_string(100000 + i) + ".mp4";
  e.path = "/home/user/Videos/Screentake/" + e.name;
  e.duration = 12.5 + i % 300;
  e.size = 1.5e6 + i * 37.0;
  e.date = "2026/12/19 14:30:00";
  e.isImage = i % 7 == 0;
  e.imageSize = 400000 + i;
  return e;
}

// f answers the seconds of the part it times, or nothing when it is timed whole.
template <typename F>
double best(F&& f) {
  double b = 1e18;
  for (int r = 0; r < 3; ++r) {
    const auto t0 = Clock::now();
    double part = -1;
    if constexpr (std::is_same_v<decltype(f()), double>)
      part = f();
    else
      f();
    b = std::min(b, part >= 0 ? part : std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return b;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bench-filelist-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "filelist.plist").string();
  std::printf("%10s %12s %12s %12s %14s %12s %12s %10s\n", "entries", "stop s", "on disk s", "first stop s",
              "first disk s", "toXml s", "read s", "file MB");
  for (int n : {1000, 10000, 100000}) {
    PlistArray list;
    list.reserve(n);
    for (int i = 0; i < n; ++i) list.push_back(PlistValue(entry(i).toDictionary()));
    const PlistValue value(std::move(list));
    foundation::writePlistFile(path, value);
    const double xml = best([&] { (void)foundation::plistToXml(value); });
    const double read = best([&] {
      FileListStore::flush();
      foundation::writePlistFile(path, value);  // a new file: nothing in memory stands for it
      const auto t0 = Clock::now();
      (void)FileListStore::readList(path);
      return std::chrono::duration<double>(Clock::now() - t0).count();
    });
    double firstOnDisk = 1e18;
    const double first = best([&] {
      FileListStore::flush();
      foundation::writePlistFile(path, value);
      const auto t0 = Clock::now();
      FileListStore::addEntry(entry(n), path);
      const double held = std::chrono::duration<double>(Clock::now() - t0).count();
      FileListStore::flush();
      firstOnDisk = std::min(firstOnDisk, std::chrono::duration<double>(Clock::now() - t0).count());
      return held;
    });
    FileListStore::flush();
    double onDisk = 1e18;
    const double add = best([&] {
      const auto t0 = Clock::now();
      FileListStore::addEntry(entry(n), path);
      const double held = std::chrono::duration<double>(Clock::now() - t0).count();
      FileListStore::flush();
      onDisk = std::min(onDisk, std::chrono::duration<double>(Clock::now() - t0).count());
      return held;
    });
    std::printf("%10d %12.3f %12.3f %12.3f %14.3f %12.3f %12.3f %10.1f\n", n, add, onDisk, first, firstOnDisk, xml,
                read, fs::file_size(path) / 1e6);
  }
  fs::remove_all(dir);
  return 0;
}
