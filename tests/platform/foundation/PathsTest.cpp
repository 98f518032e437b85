#include "platform/foundation/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/TestEnv.h"

using namespace foundation::paths;

TEST(Paths, VideosFolderFollowsXdgRules) {
  const std::string h = testenv::home();
  EXPECT_EQ(moviesDirectory(), h + "/Videos");
  ::unsetenv("XDG_VIDEOS_DIR");
  EXPECT_EQ(moviesDirectory(), h + "/Videos");
  std::ofstream(configHome() + "/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
  EXPECT_EQ(moviesDirectory(), h + "/Filme");
  ::setenv("XDG_VIDEOS_DIR", (h + "/Videos").c_str(), 1);
  EXPECT_EQ(cacheHome(), h + "/.cache");
  EXPECT_EQ(configHome(), h + "/.config");
}
