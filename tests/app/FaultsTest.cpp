// The recorder as a user runs it, under faults in the middle of a full-screen recording: the X display dies
// (a logout); the process is killed; the sound server dies and comes back. Its own display is started for it, so that the test
// display lives on, and where the sound server is killed, a sound server of its own too.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "DecodedMedia.h"
#include "MediaProbe.h"
#include "PrivatePulse.h"
#include "PulseProbe.h"
#include "ServerGuard.h"
#include "platform/audio/AudioHardware.h"
#include "platform/foundation/PropertyList.h"
#include "support/TestEnv.h"

extern char** environ;
namespace fs = std::filesystem;

// The app's aggregates and defaults are given back to the sound server for the tests that follow, however
// the app ended.
const auto* const kServerGuard = ::testing::AddGlobalTestEnvironment(new testaudio::ServerGuard);

namespace {

using Clock = std::chrono::steady_clock;

template <class Pred>
bool waitFor(Pred pred, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool hasDevice(const std::string& name) {
  std::vector<audio::DeviceInfo> list;
  audio::AudioHardware::shared().devices(list);
  for (const auto& d : list)
    if (d.name == name) return true;
  return false;
}

std::string defaultUid(audio::Direction direction) {
  audio::DeviceInfo d;
  return audio::AudioHardware::shared().defaultDevice(direction, d) == audio::kNoError ? d.uid : std::string();
}

// The environment with DISPLAY replaced (and no platform override: the app runs on that display), and the
// sound server when one is given.
std::vector<std::string> environmentWith(const std::string& display, const std::string& soundServer = "") {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
    if (!soundServer.empty() && entry.rfind("PULSE_SERVER=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("DISPLAY=" + display);
  if (!soundServer.empty()) env.push_back("PULSE_SERVER=" + soundServer);
  return env;
}

// The stand-in devices of the test environment's sound server, for a server of the test's own.
const std::vector<std::string> kStandInDevices = {
    "module-null-sink sink_name=BuiltinOutput rate=44100 channels=2 sink_properties=\"device.description='Built-in "
    "Output' device.bus=pci device.form_factor=internal\"",
    "module-null-sink sink_name=BlackHole2ch_UID rate=44100 channels=2 sink_properties=\"device.description='BlackHole "
    "2ch'\"",
    "module-sine-source source_name=BuiltinMicrophone rate=44100 frequency=440 "
    "source_properties=\"device.description='Built-in Microphone' device.bus=pci device.form_factor=internal\""};

bool startStandInServer(testaudio::PrivatePulse& server) {
  if (!server.start(kStandInDevices)) return false;
  testaudio::PulseProbe probe(server.server());
  return probe.setDefaultSink("BuiltinOutput") && probe.setDefaultSource("BuiltinMicrophone");
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int stdoutFd = -1,
            int stderrFd = -1) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

bool run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const pid_t pid = spawn(args, env);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A private X server: its display name comes back through -displayfd.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                  "-noreset"},
                 environmentWith(""));
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~PrivateDisplay() { kill(); }
  const std::string& name() const { return name_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requirePulse();
    fs::remove_all(testenv::home() + "/.cache");
    fs::remove_all(testenv::home() + "/.config");
    fs::remove_all(videos());
    serverGuard_.SetUp();
    defaultSource_ = defaultUid(audio::Direction::Input);
    defaultSink_ = defaultUid(audio::Direction::Output);
    ASSERT_FALSE(defaultSource_.empty());
  }
  void TearDown() override {
    if (app_ > 0) {
      ::kill(app_, SIGKILL);
      ::waitpid(app_, nullptr, 0);
    }
    // Each test finds the server as the one before found it, however the app ended.
    serverGuard_.TearDown();
  }
  static std::string videos() { return testenv::home() + "/Videos/Screentake"; }
  static std::string logPath() { return testenv::home() + "/app.log"; }
  std::vector<std::string> env() const { return environmentWith(display_.name(), soundServer_); }
  // A sink of the app's sound server, by its description.
  bool serverHasSink(const std::string& description) const {
    if (soundServer_.empty()) return hasDevice(description);
    testaudio::PulseProbe probe(soundServer_);
    for (const auto& [name, text] : probe.sinks())
      if (text == description) return true;
    return false;
  }

  // The app on the private display, its console going to a file.
  void launch() {
    ASSERT_FALSE(display_.name().empty()) << "no private X server";
    const int log = ::open(logPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    app_ = spawn({SCREENTAKE_APP}, env(), log, log);
    ::close(log);
    ASSERT_GT(app_, 0);
    ASSERT_TRUE(waitFor([&] { return serverHasSink("LX-OutputDevice"); }, 20)) << readAll(logPath());
  }
  // The user picks the full screen in the main window and presses Ctrl+1; the recording's file appears (the
  // encoder's hidden mark beside it is not one).
  std::string startFullScreenRecording() {
    std::string window;
    EXPECT_TRUE(waitFor(
        [&] {
          if (!run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Screentake", "mousemove", "--window", "%1", "60", "110", "click", "1"},
                   env()))
            return false;
          return true;
        },
        10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(run({"xdotool", "key", "ctrl+1"}, env()));
    std::string path;
    EXPECT_TRUE(waitFor(
        [&] {
          std::error_code ec;
          for (const auto& e : fs::directory_iterator(videos(), ec))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.' && fs::file_size(e.path(), ec) > 0)
              path = e.path().string();
          return !path.empty();
        },
        15))
        << readAll(logPath());
    return path;
  }
  int waitForExit(double seconds) {
    int status = 0;
    const bool ended = waitFor([&] { return ::waitpid(app_, &status, WNOHANG) == app_; }, seconds);
    if (!ended) return -1;
    app_ = -1;
    return status;
  }
  foundation::PlistArray listEntries() {
    const auto v = foundation::readPlistFile(testenv::home() + "/.cache/io.screentake.Screentake/filelist.plist");
    return v.toArray();
  }

  PrivateDisplay display_;
  testaudio::ServerGuard serverGuard_;
  std::string soundServer_;  // empty: the test environment's
  pid_t app_ = -1;
  std::string defaultSource_, defaultSink_;
};

}  // namespace

TEST_F(Faults, LostDisplayFinishesAndListsTheRecordingAndGivesTheDevicesBack) {
  ASSERT_NO_FATAL_FAILURE(launch());
  const std::string path = startFullScreenRecording();
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(defaultUid(audio::Direction::Input) != defaultSource_ || defaultUid(audio::Direction::Output) != defaultSink_)
      << "the recording switched no default device";
  const auto started = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double recorded = std::chrono::duration<double>(Clock::now() - started).count();
  display_.kill();

  const int status = waitForExit(30);
  const std::string log = readAll(logPath());
  ASSERT_NE(status, -1) << "still running after its display died\n" << log;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << log;
  EXPECT_NE(WEXITSTATUS(status), 0);
  size_t lines = 0;
  for (size_t at = log.find("connection to the X display was lost"); at != std::string::npos;
       at = log.find("connection to the X display was lost", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;

  // Finished in place: one index at the head, the whole recording readable.
  const auto boxes = mediaprobe::topLevelBoxes(path);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0) << "the file is still fragmented";
  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  ASSERT_TRUE(info.video());
  if (!testenv::kSanitizerBuild) {
    EXPECT_GT(info.length(), recorded - 1.0) << "what was recorded is kept";
  }

  const auto list = listEntries();
  ASSERT_EQ(list.size(), 1u) << log;
  const auto& entry = list[0].toDict();
  EXPECT_EQ(entry.at("path").toString(), path);
  EXPECT_EQ(entry.at("size").toDouble(), static_cast<double>(fs::file_size(path)));
  EXPECT_NEAR(entry.at("duration").toDouble(), info.length(), 1.0);

  // A sanitizer build's app may run out of the sound server's call time while it quits: the server is
  // checked in the plain build, and given back below either way.
  if (!testenv::kSanitizerBuild) {
    EXPECT_TRUE(waitFor([&] { return !hasDevice("LX-OutputDevice"); }, 5)) << log;
    EXPECT_TRUE(waitFor([&] { return defaultUid(audio::Direction::Input) == defaultSource_; }, 5))
        << defaultUid(audio::Direction::Input);
    EXPECT_TRUE(waitFor([&] { return defaultUid(audio::Direction::Output) == defaultSink_; }, 5))
        << defaultUid(audio::Direction::Output);
  }
}

// A SIGKILL (as a power cut) leaves the file fragmented, unlisted and the defaults switched; the next launch
// finishes the file in place, lists it once and gives the defaults back.
TEST_F(Faults, KilledRecordingIsFinishedAndListedOnceAtTheNextLaunch) {
  ASSERT_NO_FATAL_FAILURE(launch());
  const std::string path = startFullScreenRecording();
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(waitFor([&] {
    return defaultUid(audio::Direction::Input) != defaultSource_ || defaultUid(audio::Direction::Output) != defaultSink_;
  }, 5)) << "the recording switched no default device";
  const auto started = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double recorded = std::chrono::duration<double>(Clock::now() - started).count();
  ::kill(app_, SIGKILL);
  ::waitpid(app_, nullptr, 0);
  app_ = -1;

  const std::string marker = fs::path(path).parent_path() / ("." + fs::path(path).filename().string() + ".recording");
  {
    const auto boxes = mediaprobe::topLevelBoxes(path);
    ASSERT_GT(std::count(boxes.begin(), boxes.end(), "moof"), 0) << "the kill came after the finish";
    ASSERT_TRUE(fs::exists(marker));
    EXPECT_TRUE(listEntries().empty());
  }
  // What the killed run had written is what the recovery has to keep, but for a last fragment cut short.
  const double written = mediaprobe::probe(path).length();

  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(waitFor([&] { return listEntries().size() == 1; }, 20)) << readAll(logPath());
  const std::string log = readAll(logPath());
  size_t lines = 0;
  for (size_t at = log.find("left unfinished by a run that did not quit is finished and listed"); at != std::string::npos;
       at = log.find("left unfinished by a run that did not quit is finished and listed", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;

  // Finished in place: one index, every frame decodes, what was recorded up to the kill is there.
  const auto boxes = mediaprobe::topLevelBoxes(path);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0) << "the file is still fragmented";
  // The mark goes right after the entry is written.
  EXPECT_TRUE(waitFor([&] { return !fs::exists(marker); }, 10)) << "the mark stays";
  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  ASSERT_TRUE(info.video());
  ASSERT_TRUE(info.audio());
  EXPECT_GT(info.length(), written - 0.15) << "what was written is kept";
  if (!testenv::kSanitizerBuild) {
    EXPECT_GT(info.length(), recorded - 1.5) << "what was recorded is kept";
  }
  const mediaprobe::Decoded decoded = mediaprobe::decodeVideo(path);
  EXPECT_EQ(decoded.frames, info.video()->packets) << "every picture is shown";
  EXPECT_GT(decoded.frames, 0);
  EXPECT_EQ(decoded.errors, 0);

  const auto entry = listEntries().at(0).toDict();
  EXPECT_EQ(entry.at("path").toString(), path);
  EXPECT_EQ(entry.at("size").toDouble(), static_cast<double>(fs::file_size(path)));
  EXPECT_NEAR(entry.at("duration").toDouble(), info.length(), 0.25);
  EXPECT_TRUE(entry.at("isVideo").toBool());

  // The defaults the killed run switched are the ones found before it.
  EXPECT_TRUE(waitFor([&] { return defaultUid(audio::Direction::Input) == defaultSource_; }, 10))
      << defaultUid(audio::Direction::Input);
  EXPECT_TRUE(waitFor([&] { return defaultUid(audio::Direction::Output) == defaultSink_; }, 10))
      << defaultUid(audio::Direction::Output);

  // A quit and a further launch list nothing twice.
  ::kill(app_, SIGTERM);
  ASSERT_NE(waitForExit(30), -1) << readAll(logPath());
  ASSERT_NO_FATAL_FAILURE(launch());
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(listEntries().size(), 1u) << readAll(logPath());
}

// The sound server dies in the middle of a recording of the system sound and comes back a few seconds later.
// The user is told at once and the recording goes on; the picture is whole, and the sound keeps its clock:
// silence where the server was gone, the tone before and after, and it ends with the picture.
TEST_F(Faults, DyingSoundServerKeepsThePictureTellsTheUserAndFillsTheGapWithSilence) {
  testaudio::PrivatePulse server;
  ASSERT_TRUE(startStandInServer(server));
  soundServer_ = server.server();
  ASSERT_NO_FATAL_FAILURE(launch());
  // A tone plays as system sound into the app's output aggregate (the default output while recording).
  auto playTone = [&](const std::string& sink) {
    testaudio::PulseProbe probe(soundServer_);
    return probe.loadModule("module-sine", (sink.empty() ? "" : "sink=" + sink + " ") + "frequency=1000") != 0xFFFFFFFFu;
  };
  ASSERT_TRUE(playTone("LX-OutputDevice"));
  const std::string path = startFullScreenRecording();
  ASSERT_FALSE(path.empty());
  const auto started = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));

  server.kill();
  const auto killed = Clock::now();
  const double beforeLoss = std::chrono::duration<double>(killed - started).count();
  auto alertShown = [&] {
    std::string found;
    return testaudio::runProgram({"xdotool", "search", "--onlyvisible", "--name", "^(Notice|提示)$"},
                                 {"DISPLAY=" + display_.name()}, 5, &found) == 0 &&
           !found.empty();
  };
  EXPECT_TRUE(waitFor(alertShown, 5)) << "no alert\n" << readAll(logPath());
  EXPECT_NE(readAll(logPath()).find("the sound server went away during the recording"), std::string::npos);
  const uintmax_t sizeAtLoss = fs::file_size(path);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_GT(fs::file_size(path), sizeAtLoss) << "the recording stopped";

  ASSERT_TRUE(startStandInServer(server));
  const auto restarted = Clock::now();
  const double gap = std::chrono::duration<double>(restarted - killed).count();
  // The app finds the server again, builds its aggregates anew and makes its output the default again, where
  // the system sound plays.
  ASSERT_TRUE(waitFor([&] { return testaudio::PulseProbe(soundServer_).defaultSink() == "LX-OutputDevice"; }, 20))
      << testaudio::PulseProbe(soundServer_).defaultSink() << "\n" << readAll(logPath());
  ASSERT_TRUE(playTone(""));
  ASSERT_TRUE(waitFor([&] { return readAll(logPath()).find("sound arrives again") != std::string::npos; }, 20))
      << readAll(logPath());
  const double backAfter = std::chrono::duration<double>(Clock::now() - killed).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));

  // The alert is answered, then the user stops with the hot key.
  EXPECT_TRUE(alertShown()) << "the alert went before it was answered";
  auto answerAlert = [&] {
    std::string ids;
    testaudio::runProgram({"xdotool", "search", "--onlyvisible", "--name", "^(Notice|提示)$"},
                          {"DISPLAY=" + display_.name()}, 5, &ids);
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);)
      if (run({"xdotool", "windowfocus", "--sync", id}, env())) break;
    run({"xdotool", "key", "Return"}, env());
    return waitFor([&] { return !alertShown(); }, 2);
  };
  EXPECT_TRUE(answerAlert());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double recorded = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_TRUE(run({"xdotool", "key", "ctrl+1"}, env()));
  // The list file is made empty before the entry is written into it.
  ASSERT_TRUE(waitFor([&] { return !listEntries().empty(); }, 20))
      << "the recording was not stopped and listed\n" << readAll(logPath());
  ASSERT_EQ(listEntries().size(), 1u);

  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  ASSERT_TRUE(info.video());
  ASSERT_TRUE(info.audio());
  if (!testenv::kSanitizerBuild) {
    EXPECT_GT(info.video()->span, recorded - 2.0) << "the picture is whole";
  }
  const double soundEnd = info.audio()->start + info.audio()->span;
  const double pictureEnd = info.video()->start + info.video()->span;
  std::printf("the sound ends %.3f s after the picture\n", soundEnd - pictureEnd);
  // The sound is taken up to the stop; the silence of the gap is placed by arrival times, which the
  // reconnection makes uncertain by some tenths of a second (up to 0.4 s either way here).
  EXPECT_NEAR(soundEnd, pictureEnd, 0.5) << "the sound ends with the picture";

  // Sound: the tone, then silence as long as the server was away (give or take the reconnection), then the tone.
  const decoded::Sound sound = decoded::sound(path);
  ASSERT_GT(sound.sampleRate, 0);
  const double rate = sound.sampleRate;
  auto levelAt = [&](double from, double to) {
    const size_t a = static_cast<size_t>(std::max(0.0, from) * rate);
    const size_t b = std::min(sound.mono.size(), static_cast<size_t>(std::max(0.0, to) * rate));
    return a < b ? decoded::peak(std::vector<float>(sound.mono.begin() + a, sound.mono.begin() + b)) : -1.0f;
  };
  // The longest stretch of silence, and where it starts.
  size_t run0 = 0, best = 0, bestAt = 0;
  for (size_t i = 0; i < sound.mono.size(); ++i) {
    if (std::fabs(sound.mono[i]) < 1e-4f) {
      if (++run0 > best) {
        best = run0;
        bestAt = i + 1 - run0;
      }
    } else {
      run0 = 0;
    }
  }
  const double silenceAt = bestAt / rate, silence = best / rate;
  std::printf("loss after %.2f s, server back after %.2f s, sound after %.2f s; silence of %.2f s at %.2f s\n",
              beforeLoss, gap, backAfter, silence, silenceAt);
  EXPECT_GT(silence, gap - 0.3) << "the gap is filled with silence";
  EXPECT_NEAR(silence, backAfter, 0.5) << "the silence lasts until the sound came back";
  EXPECT_NEAR(silenceAt, beforeLoss, 1.5) << "the silence is where the server went";
  EXPECT_GT(levelAt(0.5, silenceAt - 0.3), 0.05f) << "the tone before";
  EXPECT_GT(levelAt(silenceAt + silence + 0.3, silenceAt + silence + 1.5), 0.05f) << "the tone after";
}
