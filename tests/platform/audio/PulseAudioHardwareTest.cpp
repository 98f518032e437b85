// The PulseAudio backend against the test environment's server: the stand-in microphone (a 440 Hz sine
// source), the stand-in built-in output and the loop-back null sink.
#include "PrivatePulse.h"
#include "PulseProbe.h"
#include "platform/audio/pulse/PulseAudioHardware.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <poll.h>
#include <memory>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace audio;
using audio::pulse::kSinkDeviceBit;
using audio::pulse::PulseAudioHardware;

namespace {

const DeviceInfo* byUid(const std::vector<DeviceInfo>& list, const std::string& uid) {
  for (const DeviceInfo& d : list)
    if (d.uid == uid) return &d;
  return nullptr;
}

// The modules by name and argument: a freed index is given to the next module at once (PipeWire), so an index
// tells nothing across an unload.
std::multiset<std::string> moduleSet(testaudio::PulseProbe& probe) {
  std::multiset<std::string> out;
  for (const testaudio::Module& m : probe.modules()) out.insert(m.name + " " + m.argument);
  return out;
}

// A few tests start a PulseAudio daemon of their own: they run with the environment's PulseAudio, not in
// the run against PipeWire (a PipeWire desktop's environment has no PulseAudio daemon).
bool pulseAudioRun() {
  const char* variant = std::getenv("SCREENTAKE_TEST_SOUND_SERVER");
  const char* servers = std::getenv("SCREENTAKE_TEST_SOUND_SERVERS");
  return !(variant && std::string(variant) == "pipewire") && !(servers && std::string(servers) == "pipewire");
}

const AggregateDescription kInputAggregate{
    "LX-InputDevice", "LX-InputDevice", {"BuiltinMicrophone", "BlackHole2ch_UID"}, "BuiltinMicrophone", false};
const AggregateDescription kOutputAggregate{
    "LX-OutputDevice", "LX-OutputDevice", {"BuiltinOutput", "BlackHole2ch_UID"}, "BuiltinOutput", true};

// Loud enough to be the tone, far above the leakage of the other stand-in tones.
constexpr double kHeard = 0.05;

class PulseLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requirePulse();
    ASSERT_TRUE(probe.connected());
    // The server as the test environment made it: a recorder of another test may have left its aggregates
    // and defaults behind.
    for (const char* name : {"LX-InputDevice", "LX-OutputDevice"}) {
      std::vector<DeviceInfo> left;
      hw.findAggregateDevices(name, left);
      for (const DeviceInfo& d : left) hw.destroyAggregateDevice(d.deviceID);
    }
    probe.setDefaultSink("BuiltinOutput");
    probe.setDefaultSource("BuiltinMicrophone");
    modulesBefore = moduleSet(probe);
    sinkBefore = probe.defaultSink();
    sourceBefore = probe.defaultSource();
  }
  void TearDown() override {
    if (!probe.connected()) return;
    probe.setDefaultSink(sinkBefore);
    probe.setDefaultSource(sourceBefore);
  }
  // Every module the test made is gone (the server finishes unloading just after it answers).
  void expectModulesAsBefore() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (moduleSet(probe) != modulesBefore && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(moduleSet(probe), modulesBefore);
  }
  DeviceInfo listed(DeviceID id) {
    DeviceInfo d;
    EXPECT_EQ(hw.device(id, d), kNoError);
    return d;
  }

  testaudio::PulseProbe probe;
  PulseAudioHardware hw;
  std::multiset<std::string> modulesBefore;
  std::string sinkBefore, sourceBefore;
};

TEST_F(PulseLayer, ListsTheStandInsWithTheirFields) {
  std::vector<DeviceInfo> list;
  ASSERT_EQ(hw.devices(list), kNoError);
  struct Expect {
    const char* uid;
    const char* name;
    int64_t in, out;
    TransportType transport;
    const char* source;
    const char* sink;
  };
  const Expect table[] = {
      {"BuiltinOutput", "Built-in Output", 0, 2, TransportType::BuiltIn, "", "BuiltinOutput"},
      {"BlackHole2ch_UID", "BlackHole 2ch", 2, 2, TransportType::Virtual, "BlackHole2ch_UID.monitor",
       "BlackHole2ch_UID"},
      {"BuiltinMicrophone", "Built-in Microphone", 1, 0, TransportType::BuiltIn, "BuiltinMicrophone", ""},
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(e.uid);
    const DeviceInfo* d = byUid(list, e.uid);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, e.name);
    EXPECT_EQ(d->inputChannelCount, e.in);
    EXPECT_EQ(d->outputChannelCount, e.out);
    EXPECT_EQ(d->transportType, e.transport);
    EXPECT_EQ(d->sourceName, e.source);
    EXPECT_EQ(d->sinkName, e.sink);
    EXPECT_EQ((d->deviceID & kSinkDeviceBit) != 0, e.out > 0) << "a sink's id carries the sink bit";
    EXPECT_EQ(listed(d->deviceID).uid, e.uid);
  }
  std::set<DeviceID> ids;
  for (const DeviceInfo& d : list) {
    EXPECT_EQ(d.uid.find(".monitor"), std::string::npos) << d.uid << ": monitors are not devices";
    EXPECT_TRUE(ids.insert(d.deviceID).second) << d.uid << ": ids are unique";
  }
  // Sinks first, then sources.
  EXPECT_LT(byUid(list, "BlackHole2ch_UID") - list.data(), byUid(list, "BuiltinMicrophone") - list.data());
}

TEST_F(PulseLayer, ReadsAndSetsTheDefaultInputAndOutput) {
  std::vector<DeviceInfo> list;
  ASSERT_EQ(hw.devices(list), kNoError);
  const DeviceInfo* loopback = byUid(list, "BlackHole2ch_UID");
  const DeviceInfo* output = byUid(list, "BuiltinOutput");
  const DeviceInfo* mic = byUid(list, "BuiltinMicrophone");
  ASSERT_TRUE(loopback && output && mic);

  DeviceInfo d;
  ASSERT_EQ(hw.defaultDevice(Direction::Output, d), kNoError);
  EXPECT_EQ(d.uid, "BuiltinOutput");
  ASSERT_EQ(hw.defaultDevice(Direction::Input, d), kNoError);
  EXPECT_EQ(d.uid, "BuiltinMicrophone");

  ASSERT_EQ(hw.setDefaultDevice(Direction::Input, loopback->deviceID), kNoError);
  EXPECT_EQ(probe.defaultSource(), "BlackHole2ch_UID.monitor");
  ASSERT_EQ(hw.defaultDevice(Direction::Input, d), kNoError);
  EXPECT_EQ(d.uid, "BlackHole2ch_UID");
  ASSERT_EQ(hw.setDefaultDevice(Direction::Output, loopback->deviceID), kNoError);
  EXPECT_EQ(probe.defaultSink(), "BlackHole2ch_UID");

  // A device without that side, or none at all, changes nothing.
  EXPECT_EQ(hw.setDefaultDevice(Direction::Input, output->deviceID), kErrorBadDevice);
  EXPECT_EQ(hw.setDefaultDevice(Direction::Output, mic->deviceID), kErrorBadDevice);
  EXPECT_EQ(hw.setDefaultDevice(Direction::Output, 12345), kErrorBadDevice);
  EXPECT_EQ(probe.defaultSource(), "BlackHole2ch_UID.monitor");
  EXPECT_EQ(probe.defaultSink(), "BlackHole2ch_UID");
}

TEST_F(PulseLayer, OutputAggregatePlaysOnEverySubDevice) {
  DeviceID id = kUnknownDevice;
  ASSERT_EQ(hw.createAggregateDevice(kOutputAggregate, id), kNoError);
  DeviceInfo d = listed(id);
  EXPECT_EQ(d.name, "LX-OutputDevice");
  EXPECT_EQ(d.uid, "LX-OutputDevice");
  EXPECT_EQ(d.transportType, TransportType::Aggregate);
  EXPECT_EQ(d.outputChannelCount, 2);
  EXPECT_EQ(d.inputChannelCount, 0);

  {
    testaudio::Tone tone("LX-OutputDevice", 1000);
    ASSERT_TRUE(tone.playing());
    for (const char* monitor : {"BuiltinOutput.monitor", "BlackHole2ch_UID.monitor"}) {
      SCOPED_TRACE(monitor);
      std::vector<float> heard = probe.record(monitor, 0.5);
      ASSERT_FALSE(heard.empty());
      EXPECT_GT(testaudio::toneAmplitude(heard, 1000), kHeard);
    }
  }

  EXPECT_EQ(hw.destroyAggregateDevice(id), kNoError);
  EXPECT_EQ(hw.device(id, d), kErrorBadDevice);
  expectModulesAsBefore();
}

TEST_F(PulseLayer, StreamsPlayingIntoAnOutputAggregateSurviveItsRebuild) {
  DeviceID id = kUnknownDevice;
  ASSERT_EQ(hw.createAggregateDevice(kOutputAggregate, id), kNoError);
  auto tone = std::make_unique<testaudio::Tone>("LX-OutputDevice", 1000);
  ASSERT_TRUE(tone->playing());
  // Destroyed while it plays: the stream goes on through the master, then comes back into the new aggregate.
  ASSERT_EQ(hw.destroyAggregateDevice(id), kNoError);
  EXPECT_GT(testaudio::toneAmplitude(probe.record("BuiltinOutput.monitor", 0.3), 1000), kHeard);
  ASSERT_EQ(hw.createAggregateDevice(kOutputAggregate, id), kNoError);
  ASSERT_TRUE(probe.connected());
  for (const char* monitor : {"BuiltinOutput.monitor", "BlackHole2ch_UID.monitor"}) {
    SCOPED_TRACE(monitor);
    EXPECT_GT(testaudio::toneAmplitude(probe.record(monitor, 0.5), 1000), kHeard);
  }
  tone.reset();
  EXPECT_EQ(hw.destroyAggregateDevice(id), kNoError);
  expectModulesAsBefore();
}

TEST_F(PulseLayer, InputAggregateCarriesTheMicrophoneAndTheLoopback) {
  std::vector<DeviceInfo> before, after;
  ASSERT_EQ(hw.devices(before), kNoError);
  DeviceID id = kUnknownDevice;
  ASSERT_EQ(hw.createAggregateDevice(kInputAggregate, id), kNoError);
  DeviceInfo d = listed(id);
  EXPECT_EQ(d.name, "LX-InputDevice");
  EXPECT_EQ(d.transportType, TransportType::Aggregate);
  EXPECT_EQ(d.inputChannelCount, 2);
  EXPECT_EQ(d.outputChannelCount, 0);
  ASSERT_EQ(hw.devices(after), kNoError);
  EXPECT_EQ(after.size(), before.size() + 1) << "the aggregate's mix sink is not a device";

  auto tone = std::make_unique<testaudio::Tone>("BlackHole2ch_UID", 1000);
  ASSERT_TRUE(tone->playing());
  // The loopback streams start up, and on a loaded machine the stand-in microphone may deliver late: listen in
  // half seconds until both are heard, for 5 s at the most.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<float> heard;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    heard = probe.record(d.sourceName, 0.5);
  } while (!(testaudio::toneAmplitude(heard, 440) > kHeard && testaudio::toneAmplitude(heard, 1000) > kHeard) &&
           std::chrono::steady_clock::now() < end);
  tone.reset();
  ASSERT_FALSE(heard.empty());
  EXPECT_GT(testaudio::toneAmplitude(heard, 440), kHeard) << "the microphone";
  EXPECT_GT(testaudio::toneAmplitude(heard, 1000), kHeard) << "the loop-back device";

  EXPECT_EQ(hw.destroyAggregateDevice(id), kNoError);
  EXPECT_EQ(hw.device(id, d), kErrorBadDevice);
  expectModulesAsBefore();
}

// The device choice may pick the loop-back device as microphone too: it is mixed in once.
// PipeWire's pulse server lists a loaded module's device a moment after it confirms the load, and reports
// the old default for a few round trips after a new one is set: every build finds its device, and the
// default reads back at once. (PipeWire's session manager may still be replacing the default of the previous
// round's device of the same name, which it does after the server has let that device go, and then names the
// fallback for a moment: a few rounds in the run may read that late choice, which settles on the new device.)
TEST_F(PulseLayer, AggregatesAppearAndDefaultsReadBackAtOnce) {
  int late = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    DeviceID in = kUnknownDevice, out = kUnknownDevice;
    ASSERT_EQ(hw.createAggregateDevice(kInputAggregate, in), kNoError);
    ASSERT_EQ(hw.createAggregateDevice(kOutputAggregate, out), kNoError);
    for (const auto& [direction, id] : {std::pair{Direction::Input, in}, std::pair{Direction::Output, out}}) {
      ASSERT_EQ(hw.setDefaultDevice(direction, id), kNoError);
      DeviceInfo now;
      ASSERT_EQ(hw.defaultDevice(direction, now), kNoError);
      if (now.deviceID != id) {
        ++late;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (now.deviceID != id && std::chrono::steady_clock::now() < end) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          ASSERT_EQ(hw.defaultDevice(direction, now), kNoError);
        }
      }
      EXPECT_EQ(now.deviceID, id);
    }
    EXPECT_EQ(hw.destroyAggregateDevice(out), kNoError);
    EXPECT_EQ(hw.destroyAggregateDevice(in), kNoError);
  }
  EXPECT_LE(late, pulseAudioRun() ? 0 : 3) << "defaults read back late";
  expectModulesAsBefore();
}

TEST_F(PulseLayer, ASubDeviceNamedTwiceIsTakenOnce) {
  AggregateDescription desc = kInputAggregate;
  desc.subdevices = {"BlackHole2ch_UID", "BlackHole2ch_UID"};
  desc.master = "BlackHole2ch_UID";
  DeviceID id;
  ASSERT_EQ(hw.createAggregateDevice(desc, id), kNoError);
  int loopbacks = 0;
  for (const testaudio::Module& m : probe.modules()) loopbacks += m.name == "module-loopback";
  EXPECT_EQ(loopbacks, 1);
  EXPECT_EQ(hw.destroyAggregateDevice(id), kNoError);
  expectModulesAsBefore();
}

TEST_F(PulseLayer, DestroysOnlyAggregates) {
  std::vector<DeviceInfo> list;
  ASSERT_EQ(hw.devices(list), kNoError);
  EXPECT_EQ(hw.destroyAggregateDevice(byUid(list, "BlackHole2ch_UID")->deviceID), kErrorBadDevice);
  EXPECT_EQ(hw.destroyAggregateDevice(12345), kErrorBadDevice);
  expectModulesAsBefore();
}

// A run that is killed leaves its aggregates in the server; the next run finds them by name and replaces
// them instead of piling up a second device.
TEST_F(PulseLayer, AggregatesOfAKilledRunAreFoundByNameAndReplaced) {
  // The earlier run is this test program again (libpulse refuses to work in a forked child).
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, "--gtest_filter=KilledRun.DISABLED_MakesAggregatesAndWaits",
                                   "--gtest_also_run_disabled_tests"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string said;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (said.find("ready ") == std::string::npos || said.back() != '\n') {
    pollfd p{out[0], POLLIN, 0};
    char buf[256];
    ssize_t n = std::chrono::steady_clock::now() < end && ::poll(&p, 1, 200) >= 0 ? ::read(out[0], buf, sizeof buf) : -1;
    if (n <= 0) break;
    said.append(buf, static_cast<size_t>(n));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(out[0]);
  size_t at = said.find("ready ");
  ASSERT_NE(at, std::string::npos) << "the earlier run did not make its aggregates: " << said;
  std::string childHome = said.substr(at + 6, said.find('\n', at) - at - 6);
  std::error_code ec;
  if (childHome.find("screentake-test.") != std::string::npos) std::filesystem::remove_all(childHome, ec);

  for (const AggregateDescription& desc : {kInputAggregate, kOutputAggregate}) {
    SCOPED_TRACE(desc.name);
    std::vector<DeviceInfo> found;
    ASSERT_EQ(hw.findAggregateDevices(desc.name, found), kNoError);
    ASSERT_EQ(found.size(), 1u);
    DeviceID id;
    EXPECT_EQ(hw.createAggregateDevice(desc, id), kErrorDeviceExists);
    ASSERT_EQ(hw.destroyAggregateDevice(found[0].deviceID), kNoError);
    ASSERT_EQ(hw.createAggregateDevice(desc, id), kNoError);
    ASSERT_EQ(hw.findAggregateDevices(desc.name, found), kNoError);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].deviceID, id);
    EXPECT_EQ(hw.destroyAggregateDevice(id), kNoError);
  }
  expectModulesAsBefore();
}

TEST(KilledRun, DISABLED_MakesAggregatesAndWaits) {
  PulseAudioHardware hw;
  DeviceID a, b;
  ASSERT_EQ(hw.createAggregateDevice(kInputAggregate, a), kNoError);
  ASSERT_EQ(hw.createAggregateDevice(kOutputAggregate, b), kNoError);
  std::printf("\nready %s\n", testenv::home().c_str());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(30));
}

// A run that died half-way through building an aggregate leaves parts that are no device; the next build
// of the same aggregate removes them.
TEST_F(PulseLayer, RemainsOfAnInterruptedBuildAreRemovedByTheNextBuild) {
  const std::string orphanArgs =
      "sink_name=LX-InputDevice.mix sink_properties=\"screentake.aggregate=LX-InputDevice "
      "screentake.aggregate.role=part\"";
  uint32_t orphan = probe.loadModule("module-null-sink", orphanArgs);
  ASSERT_NE(orphan, 0xFFFFFFFFu);
  // Listed a moment after the load on PipeWire's pulse server.
  auto listed = [&] {
    for (const auto& [name, description] : probe.sinks())
      if (name == "LX-InputDevice.mix") return true;
    return false;
  };
  for (int i = 0; i < 300 && !listed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(listed());
  std::vector<DeviceInfo> found;
  ASSERT_EQ(hw.findAggregateDevices("LX-InputDevice", found), kNoError);
  EXPECT_TRUE(found.empty());

  DeviceID id;
  ASSERT_EQ(hw.createAggregateDevice(kInputAggregate, id), kNoError);
  // Its index may already belong to a module of the new build (PipeWire gives a freed index out at once).
  for (const testaudio::Module& m : probe.modules())
    EXPECT_FALSE(m.index == orphan && m.argument == orphanArgs) << "the orphan is still loaded";
  for (const auto& [name, description] : probe.sinks()) EXPECT_NE(name, "LX-InputDevice.mix.2");
  EXPECT_EQ(hw.destroyAggregateDevice(id), kNoError);
  expectModulesAsBefore();
}

TEST_F(PulseLayer, RefusesAggregatesItCannotBuild) {
  auto with = [](AggregateDescription d, auto change) {
    change(d);
    return d;
  };
  struct Case {
    const char* what;
    AggregateDescription description;
    Status status;
  };
  const Case cases[] = {
      {"unknown sub-device",
       with(kInputAggregate, [](auto& d) { d.subdevices[1] = "NoSuchDevice"; }), kErrorBadDevice},
      {"an output as input", with(kInputAggregate, [](auto& d) { d.subdevices[0] = "BuiltinOutput"; d.master = ""; }),
       kErrorBadDevice},
      {"an input as output",
       with(kOutputAggregate, [](auto& d) { d.subdevices[0] = "BuiltinMicrophone"; d.master = ""; }),
       kErrorBadDevice},
      {"no sub-devices", with(kInputAggregate, [](auto& d) { d.subdevices.clear(); d.master = ""; }),
       kErrorBadDescription},
      {"master not a sub-device", with(kInputAggregate, [](auto& d) { d.master = "BuiltinOutput"; }),
       kErrorBadDescription},
      {"uid with module arguments", with(kInputAggregate, [](auto& d) { d.uid = "X sink_name=Y"; }),
       kErrorBadDescription},
      {"name with a quote", with(kInputAggregate, [](auto& d) { d.name = "X' device.class='sound"; }),
       kErrorBadDescription},
      {"uid of an existing device", with(kOutputAggregate, [](auto& d) { d.uid = "BuiltinOutput"; }),
       kErrorDeviceExists},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceID id = 7;
    EXPECT_EQ(hw.createAggregateDevice(c.description, id), c.status);
    EXPECT_EQ(id, kUnknownDevice);
  }
  expectModulesAsBefore();
}

TEST_F(PulseLayer, ListenersHearDevicesComeAndGoAndMayCallTheLayer) {
  std::mutex m;
  std::condition_variable cv;
  int calls = 0;
  size_t lastCount = 0;
  auto id = hw.addDeviceListListener([&] {
    std::vector<DeviceInfo> list;
    hw.devices(list);
    std::lock_guard<std::mutex> lock(m);
    ++calls;
    lastCount = list.size();
    cv.notify_all();
  });
  std::vector<DeviceInfo> list;
  ASSERT_EQ(hw.devices(list), kNoError);
  const size_t base = list.size();

  uint32_t sink = probe.loadModule("module-null-sink", "sink_name=ListenerTestSink");
  ASSERT_NE(sink, 0xFFFFFFFFu);
  {
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return calls > 0 && lastCount == base + 1; }));
  }
  probe.unloadModule(sink);
  {
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return lastCount == base; }));
  }
  hw.removeDeviceListListener(id);
  expectModulesAsBefore();
}

// The server going away, stalling or coming back: every call answers, with a clear status.
TEST(PulseServerGone, CallsAnswerWithAStatusAndReconnectWhenTheServerIsBack) {
  if (!pulseAudioRun()) GTEST_SKIP() << "starts a PulseAudio daemon of its own; this run is against PipeWire";
  {
    PulseAudioHardware none({"unix:/nonexistent/screentake/native", std::chrono::milliseconds(500)});
    std::vector<DeviceInfo> list{DeviceInfo{}};
    DeviceInfo d;
    DeviceID id;
    EXPECT_EQ(none.devices(list), kErrorServerUnreachable);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(none.defaultDevice(Direction::Input, d), kErrorServerUnreachable);
    EXPECT_EQ(none.setDefaultDevice(Direction::Output, 1), kErrorServerUnreachable);
    EXPECT_EQ(none.createAggregateDevice(kInputAggregate, id), kErrorServerUnreachable);
    EXPECT_EQ(none.destroyAggregateDevice(1), kErrorServerUnreachable);
  }

  testaudio::PrivatePulse server;
  ASSERT_TRUE(server.start());
  PulseAudioHardware hw({server.server(), std::chrono::milliseconds(500)});
  std::atomic<int> heard{0};
  hw.addDeviceListListener([&] {
    ++heard;
    std::vector<DeviceInfo> again;
    hw.devices(again);
  });
  std::vector<DeviceInfo> list;
  ASSERT_EQ(hw.devices(list), kNoError);

  server.pause();
  EXPECT_EQ(hw.devices(list), kErrorTimedOut);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(hw.devices(list), kErrorTimedOut) << "a new connection to a stalled server";
  server.resume();
  EXPECT_EQ(hw.devices(list), kNoError);

  server.stop();
  EXPECT_EQ(hw.devices(list), kErrorServerUnreachable);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (heard == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(heard, 0) << "listeners hear that the devices went";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(heard, 2) << "a listener that lists while the server is gone hears no news of it";

  ASSERT_TRUE(server.start({"module-null-sink sink_name=BlackHole2ch_UID"}));
  ASSERT_EQ(hw.devices(list), kNoError);
  EXPECT_NE(byUid(list, "BlackHole2ch_UID"), nullptr);
}

TEST(LoopbackDeviceScript, EnsureMakesTheLoopbackDeviceOnce) {
  if (!pulseAudioRun()) GTEST_SKIP() << "starts a PulseAudio daemon of its own; this run is against PipeWire";
  const std::string script = std::string(SCREENTAKE_SOURCE_DIR) + "/scripts/loopback-device.sh";
  testaudio::PrivatePulse server;
  ASSERT_TRUE(server.start());
  const std::vector<std::string> env = {"PULSE_SERVER=" + server.server()};
  std::string output;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(testaudio::runProgram({"bash", script, "ensure"}, env, 20, &output), 0) << output;
  }
  testaudio::PulseProbe probe(server.server());
  int count = 0;
  for (const auto& [name, description] : probe.sinks())
    if (name.rfind("BlackHole2ch_UID", 0) == 0) {
      ++count;
      EXPECT_EQ(description, "BlackHole 2ch");
    }
  EXPECT_EQ(count, 1);

  PulseAudioHardware hw({server.server(), std::chrono::milliseconds(2000)});
  std::vector<DeviceInfo> list;
  ASSERT_EQ(hw.devices(list), kNoError);
  const DeviceInfo* loopback = byUid(list, "BlackHole2ch_UID");
  ASSERT_NE(loopback, nullptr);
  EXPECT_EQ(loopback->name, "BlackHole 2ch");
  EXPECT_EQ(loopback->inputChannelCount, 2);
  EXPECT_EQ(loopback->outputChannelCount, 2);

  server.stop();
  EXPECT_NE(testaudio::runProgram({"bash", script, "ensure"}, env, 20, &output), 0);
  EXPECT_NE(output.find("sound server"), std::string::npos) << output;
}

}  // namespace
