#pragma once
// The user's folders, after the XDG base-directory and user-dirs rules.
#include <string>

namespace foundation::paths {

std::string home();
std::string configHome();  // $XDG_CONFIG_HOME, else ~/.config
std::string cacheHome();   // $XDG_CACHE_HOME, else ~/.cache
// The videos folder: $XDG_VIDEOS_DIR, else XDG_VIDEOS_DIR of user-dirs.dirs, else ~/Videos.
std::string moviesDirectory();

// Makes the folder and its parents; false when it does not exist afterwards.
bool createDirectories(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace foundation::paths
