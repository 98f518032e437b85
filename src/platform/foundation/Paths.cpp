#include "platform/foundation/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace foundation::paths {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// user-dirs.dirs lines look like XDG_VIDEOS_DIR="$HOME/Videos".
std::string userDirsEntry(const std::string& key) {
  std::ifstream in(configHome() + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string v = line.substr(key.size() + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) v = home() + v.substr(5);
    if (!v.empty() && v[0] == '/') return v;
  }
  return {};
}

}  // namespace

std::string home() {
  std::string h = env("HOME");
  if (!h.empty()) return h;
  if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_dir;
  return "/tmp";
}

std::string configHome() {
  std::string v = env("XDG_CONFIG_HOME");
  return !v.empty() && v[0] == '/' ? v : home() + "/.config";
}

std::string cacheHome() {
  std::string v = env("XDG_CACHE_HOME");
  return !v.empty() && v[0] == '/' ? v : home() + "/.cache";
}

std::string moviesDirectory() {
  std::string v = env("XDG_VIDEOS_DIR");
  if (!v.empty() && v[0] == '/') return v;
  v = userDirsEntry("XDG_VIDEOS_DIR");
  if (!v.empty() && v != home()) return v;
  return home() + "/Videos";
}

bool createDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace foundation::paths
