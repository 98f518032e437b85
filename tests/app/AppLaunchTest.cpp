// The recorder as a user starts it: it builds the two aggregate devices and switches the defaults; a
// termination signal quits it the way the quit command does, which removes them and gives the defaults back.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "platform/audio/AudioHardware.h"
#include "support/TestEnv.h"

extern char** environ;

namespace {

bool hasDevice(const std::string& name) {
  std::vector<audio::DeviceInfo> list;
  audio::AudioHardware::shared().devices(list);
  for (const auto& d : list)
    if (d.name == name) return true;
  return false;
}

template <class Pred>
bool waitFor(Pred pred, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

}  // namespace

TEST(AppLaunch, StartsWithTheAggregatesAndQuitsCleanlyOnSignal) {
  testenv::requireX11();
  testenv::requirePulse();
  audio::DeviceInfo defaultIn;
  ASSERT_EQ(audio::AudioHardware::shared().defaultDevice(audio::Direction::Input, defaultIn), audio::kNoError);

  char* argv[] = {const_cast<char*>(SCREENTAKE_APP), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, SCREENTAKE_APP, nullptr, nullptr, argv, environ), 0);
  EXPECT_TRUE(waitFor([] { return hasDevice("LX-InputDevice") && hasDevice("LX-OutputDevice"); }, 10));
  // The settings of a first launch are on disk.
  EXPECT_TRUE(waitFor(
      [] { return std::filesystem::exists(testenv::home() + "/.config/io.screentake.Screentake/defaults.plist"); },
      5));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 15));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(hasDevice("LX-InputDevice"));
  EXPECT_FALSE(hasDevice("LX-OutputDevice"));
  audio::DeviceInfo after;
  ASSERT_EQ(audio::AudioHardware::shared().defaultDevice(audio::Direction::Input, after), audio::kNoError);
  EXPECT_EQ(after.uid, defaultIn.uid);
}
