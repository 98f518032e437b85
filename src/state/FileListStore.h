#pragma once
// The recordings list: an XML property-list array of entries, newest first, in "filelist.plist". Written
// whole and atomically (a long list by a thread of its own, so that the window goes on); read by the
// recordings window. Main thread. The list last read or written is kept in memory and used again while the
// file is unchanged (same inode, size and times) or still being written. A long list file not in memory
// (the first stop of a run, the window's first opening) is read by that thread too, the new entries waiting
// there in order.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

// One recording or screenshot of the list.
struct FileListEntry {
  std::string path;
  std::string name;       // last path component of path
  double duration = 0;    // seconds recorded (recordings)
  double size = 0;        // bytes (recordings)
  uint64_t imageSize = 0; // PNG bytes (screenshots)
  std::string date;       // "yyyy/MM/dd HH:mm:ss", when the entry was made
  bool isImage = false;
  bool isVideo = true;    // recordings: false for sound only

  // Recordings: "duration" and "size" as reals and "isVideo"; screenshots: integers and "isImage" 1.
  foundation::PlistDict toDictionary() const;
};

class FileListStore {
 public:
  // The list at path. A missing, empty or whitespace-only file is an empty list. A file that cannot be read
  // or is no array is moved aside as "<path>.corrupt-<yyyyMMdd_HHmmss>" (logged) and reads empty; when it
  // cannot be moved, *keep is set so that no writer replaces it.
  static foundation::PlistArray readList(const std::string& path, bool* keep = nullptr);
  // The list at path for a window that must not wait: answered at once when it is in memory or its file is
  // short (as readList does). Otherwise answers nothing and the list's thread reads it (after the entries
  // waiting for a read of that file, which are part of it; a corrupt file is moved aside there, logged), and
  // done gets it on the main queue.
  static std::optional<foundation::PlistArray> readListSoon(const std::string& path,
                                                            std::function<void(foundation::PlistArray)> done);
  // Replaces the list at path atomically (a temporary file renamed over it), after any write still running;
  // answers whether it was written.
  static bool writeList(const std::string& path, foundation::PlistArray list);
  // Waits until the lists handed to the background writer are on disk (also done at exit).
  static void flush();
  // Puts the entry at the top of the list at AppDelegate::plistPath() and replaces the file atomically.
  // A failed write is logged ("存储数据失败") and leaves the old list whole; answers whether it was written,
  // or handed to the background writer: a list of 10,000 entries or more, or one whose file is long and not
  // in memory, which that thread reads first (a failure there is logged from the main queue).
  static bool addEntry(const FileListEntry& entry);
  static bool addEntry(const FileListEntry& entry, const std::string& path);
};
