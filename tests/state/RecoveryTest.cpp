// The launch's recovery of a recording that a run which did not quit left unfinished, on a long recordings
// list: the list is read off the main thread (the first window goes on), the recording is listed once on top
// and nothing of the list is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "MediaProbe.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "state/AppDelegate.h"
#include "state/FileListStore.h"
#include "support/FakeAudioHardware.h"
#include "support/LogLines.h"
#include "support/TestEnv.h"

extern char** environ;

namespace fs = std::filesystem;
using foundation::PlistArray;
using foundation::PlistDict;
using foundation::PlistValue;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string markOf(const std::string& path) {
  const fs::path p(path);
  return (p.parent_path() / ("." + p.filename().string() + ".recording")).string();
}

// Recording processes that record into the paths and are killed once each has pushed 1.5 s: their files
// are unfinished and their marks stay.
void killedRecordings(const std::vector<std::string>& paths) {
  std::vector<pid_t> pids;
  std::vector<std::string> outs;
  for (const std::string& path : paths) {
    const std::string out = testenv::home() + "/" + fs::path(path).filename().string() + ".out";
    outs.push_back(out);
    std::vector<std::string> args = {RECORD_CHILD, path, "30", "--realtime"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, RECORD_CHILD, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(pid, 0);
    pids.push_back(pid);
  }
  std::vector<bool> killed(pids.size(), false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::find(killed.begin(), killed.end(), false) != killed.end() && std::chrono::steady_clock::now() < deadline) {
    for (size_t i = 0; i < pids.size(); ++i)
      if (!killed[i] && readFile(outs[i]).find("frame 45\n") != std::string::npos) {
        ::kill(pids[i], SIGKILL);
        killed[i] = true;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (size_t i = 0; i < pids.size(); ++i) {
    EXPECT_TRUE(killed[i]) << paths[i] << " never reached 1.5 s";
    if (!killed[i]) ::kill(pids[i], SIGKILL);
    ::waitpid(pids[i], nullptr, 0);
    EXPECT_TRUE(fs::exists(markOf(paths[i]))) << paths[i];
  }
}

PlistDict listEntry(const std::string& path) {
  return {{"path", path}, {"name", fs::path(path).filename().string()}, {"date", "2026/01/02 03:04:05"},
          {"duration", PlistValue(2.5)}, {"size", PlistValue(1000.0)}, {"isVideo", PlistValue(1)}};
}

std::vector<std::string> pathsOf(const PlistArray& list) {
  std::vector<std::string> out;
  for (const PlistValue& v : list) out.push_back(v.toDict().at("path").toString());
  return out;
}

class Recovery : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::ensureGuiApplication();
    fs::remove_all(testenv::home() + "/.config");
    foundation::UserDefaults::resetStandard();
    AppDelegate::resetSharedInstanceForTesting();
    fake_.table = {FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone"),
                   FakeAudioHardware::loopback(3), FakeAudioHardware::output(4, "Built-in Output", "BuiltinOutput")};
  }
  void TearDown() override {
    AppDelegate::resetSharedInstanceForTesting();
    foundation::UserDefaults::resetStandard();
  }
  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
};

}  // namespace

TEST_F(Recovery, ALongListIsReadOffTheMainThreadAndLosesNothing) {
  const std::string folder = foundation::paths::moviesDirectory() + "/" + foundation::Bundle::main().bundleName();
  fs::create_directories(folder);
  struct Case {
    const char* what;
    std::string path;
    bool listedBefore;  // a launch killed between the entry and the end of its recovery
  } cases[] = {
      {"not yet listed", folder + "/killed.mp4", false},
      {"listed by a recovery cut short", folder + "/listed.mp4", true},
  };
  AppDelegate* app = AppDelegate::sharedInstance();
  const std::string listPath = AppDelegate::plistPath();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(killedRecordings({c.path}));
    PlistArray before;
    for (int i = 0; i < 5000; ++i) {
      before.push_back(PlistValue(listEntry(folder + "/old" + std::to_string(i) + ".mp4")));
      if (c.listedBefore && i == 2) before.push_back(PlistValue(listEntry(c.path)));
    }
    const std::string xml = foundation::plistToXml(PlistValue(before));
    FileListStore::flush();
    fs::remove(listPath);

    // The list file is a pipe, fed once a reader has opened it and the main thread has run a task meanwhile:
    // a read on the main thread would hold the launch until the feeder gives up. The list is then put in
    // place as a file, for the entry that goes on top of it.
    ASSERT_EQ(::mkfifo(listPath.c_str(), 0600), 0);
    std::atomic<bool> mainRan{false};
    bool fedAtDeadline = false;
    std::thread feeder([&] {
      const int fd = ::open(listPath.c_str(), O_WRONLY | O_CLOEXEC);
      dispatch::main().async([&] { mainRan = true; });
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!mainRan && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      fedAtDeadline = !mainRan;
      const std::string file = listPath + ".feed";
      std::ofstream(file, std::ios::binary) << xml;
      fs::rename(file, listPath);
      for (size_t at = 0; fd >= 0 && at < xml.size();) {
        const ssize_t n = ::write(fd, xml.data() + at, xml.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      if (fd >= 0) ::close(fd);
    });

    testenv::LogLines log;
    app->recoverUnfinishedRun();
    // The mark goes once the recording is listed.
    for (int i = 0; i < 3000 && fs::exists(markOf(c.path)); ++i) testenv::runMainLoop(0.01);
    feeder.join();
    EXPECT_FALSE(fedAtDeadline) << "the list was read on the main thread";
    EXPECT_FALSE(fs::exists(markOf(c.path))) << "the recovery did not end";
    FileListStore::flush();
    testenv::runMainLoop(0.1);
    EXPECT_FALSE(log.contains("存储数据失败"));

    const std::vector<std::string> listed = pathsOf(foundation::readPlistFile(listPath).toArray());
    ASSERT_EQ(listed.size(), 5001u);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), c.path), 1);
    EXPECT_EQ(listed.at(c.listedBefore ? 3 : 0), c.path);
    EXPECT_EQ(listed.at(c.listedBefore ? 0 : 1), folder + "/old0.mp4");
    EXPECT_EQ(listed.back(), folder + "/old4999.mp4");
    EXPECT_EQ(log.count("left unfinished by a run that did not quit is finished and listed"), c.listedBefore ? 0 : 1);
    // Finished in place.
    const auto boxes = mediaprobe::topLevelBoxes(c.path);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0) << "the file is still fragmented";
    EXPECT_TRUE(mediaprobe::probe(c.path).opened);
  }
}
