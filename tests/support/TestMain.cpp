// Runs every test binary in a fresh temporary HOME/XDG tree, removed afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testenv { void setHome(const std::string& h); }

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "screentake-test.XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path home = tmpl;
  fs::create_directories(home / ".config");
  fs::create_directories(home / ".cache");
  fs::create_directories(home / "Videos");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  ::setenv("XDG_VIDEOS_DIR", (home / "Videos").c_str(), 1);
  ::setenv("TZ", "UTC", 0);
  testenv::setHome(home.string());

  // The PipeWire run of a sound test: the environment's PipeWire server is the one it talks to.
  const char* variant = std::getenv("SCREENTAKE_TEST_SOUND_SERVER");
  if (variant && std::string(variant) == "pipewire") {
    const char* server = std::getenv("SCREENTAKE_TEST_PIPEWIRE_SERVER");
    ::setenv("PULSE_SERVER", server && *server ? server : "unix:/nonexistent/no-pipewire-server", 1);
  }

  const char* needsText = std::getenv("SCREENTAKE_TEST_NEEDS");
  const std::string needs = needsText ? needsText : "";
  if (needs.find("x11") == std::string::npos) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Under ctest, tests that do not hold the sound server's lock run beside those that do: they must not reach
  // it (the recorder's aggregate devices there are found and replaced by name).
  if (needsText && needs.find("pulse") == std::string::npos)
    ::setenv("PULSE_SERVER", "unix:/nonexistent/screentake/native", 1);

  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  if (!std::getenv("SCREENTAKE_KEEP_TEST_HOME")) fs::remove_all(home, ec);
  return rc;
}
