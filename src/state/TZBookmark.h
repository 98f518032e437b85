#pragma once
// File-access bookmarks: what is needed to reopen a file the user chose, kept in the settings store under
// "Access:<hash of the path>". On this platform access needs no grant; starting access checks that the file
// the bookmark names still exists.
#include <cstdint>
#include <string>

class TZBookmark {
 public:
  static TZBookmark& defaultShareBookmark();

  bool saveOpenFileToBookmarkWithFilePath(const std::string& path);
  bool BookmarkStartAccessingSecurityScopedResourceWithFilePath(const std::string& path);
  bool BookmarkStopAccessingSecurityScopedResourceWithFilePath(const std::string& path);
  bool removeFileBookmarkInfoWithFilePath(const std::string& path);

  // "Access:" and the path's hash in decimal; the hash (64-bit FNV-1a of the UTF-8 path) is stable
  // across launches.
  static std::string keyForPath(const std::string& path);
  static uint64_t stableHash(const std::string& text);

 private:
  // The file the stored bookmark names, or empty when none is stored or it does not decode.
  std::string resolve(const std::string& path) const;
};
