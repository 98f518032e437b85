#include "state/TZBookmark.h"

#include <filesystem>
#include <system_error>

#include "platform/foundation/UserDefaults.h"

using foundation::PlistData;
using foundation::PlistDict;
using foundation::PlistValue;
using foundation::UserDefaults;

TZBookmark& TZBookmark::defaultShareBookmark() {
  static TZBookmark shared;
  return shared;
}

uint64_t TZBookmark::stableHash(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string TZBookmark::keyForPath(const std::string& path) { return "Access:" + std::to_string(stableHash(path)); }

bool TZBookmark::saveOpenFileToBookmarkWithFilePath(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (ec) return false;
  // The bookmark: the file's resolved path and identity, as an XML property list.
  PlistDict d{{"path", canonical.string()}, {"given", path}};
  const std::string xml = foundation::plistToXml(PlistValue(d));
  UserDefaults& defaults = UserDefaults::standard();
  defaults.setObject(PlistValue(PlistData(xml.begin(), xml.end())), keyForPath(path));
  return defaults.synchronize();
}

std::string TZBookmark::resolve(const std::string& path) const {
  const PlistData data = UserDefaults::standard().dataForKey(keyForPath(path));
  if (data.empty()) return {};
  PlistValue v = foundation::plistFromXml(std::string(data.begin(), data.end()));
  return v.toDict().count("path") ? v.toDict().at("path").toString() : std::string();
}

bool TZBookmark::BookmarkStartAccessingSecurityScopedResourceWithFilePath(const std::string& path) {
  const std::string file = resolve(path);
  std::error_code ec;
  return !file.empty() && std::filesystem::exists(file, ec);
}

bool TZBookmark::BookmarkStopAccessingSecurityScopedResourceWithFilePath(const std::string& path) {
  return BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
}

bool TZBookmark::removeFileBookmarkInfoWithFilePath(const std::string& path) {
  UserDefaults& defaults = UserDefaults::standard();
  const std::string key = keyForPath(path);
  if (!defaults.hasKey(key)) return false;
  defaults.removeObjectForKey(key);
  return true;
}
