#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/EncodeManager.h"
#include "engine/QVRecordManager.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "state/AppDelegate.h"
#include "support/LogLines.h"
#include "support/FakeAudioHardware.h"
#include "support/TestEnv.h"
#include "support/TestPatternCamera.h"

using foundation::PlistDict;
using foundation::PlistValue;

TEST(RecordTiming, StampsLeavePausedStretchesOut) {
  struct Step { char op; double at; double expect; };  // 'f' frame, 'p' pause, 'r' resume
  struct Case { const char* name; std::vector<Step> steps; };
  const Case cases[] = {
      {"first frame is 0", {{'f', 100.0, 0.0}, {'f', 101.5, 1.5}}},
      {"one pause", {{'f', 100.0, 0.0}, {'p', 110.0, 0}, {'r', 115.0, 0}, {'f', 117.0, 12.0}}},
      {"pause before any frame", {{'p', 40.0, 0}, {'r', 50.0, 0}, {'f', 51.5, 1.5}}},
      {"two pauses", {{'f', 0.5, 0.0}, {'p', 10.5, 0}, {'r', 20.0, 0}, {'p', 24.0, 0}, {'r', 30.0, 0}, {'f', 32.0, 16.0}}},
  };
  for (const auto& c : cases) {
    RecordTiming t;
    t.reset();
    for (const auto& s : c.steps) {
      if (s.op == 'f') { EXPECT_DOUBLE_EQ(t.frameTimestamp(s.at), s.expect) << c.name << " at " << s.at; }
      if (s.op == 'p') t.pause(s.at);
      if (s.op == 'r') t.resume(s.at);
    }
  }
}

namespace {
PlistDict window(int64_t number, const char* name, double x, double y, double w, double h) {
  return {{"kCGWindowNumber", PlistValue(number)},
          {"kCGWindowName", PlistValue(name)},
          {"kCGWindowBounds", PlistValue(PlistDict{{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}})}};
}
}  // namespace

TEST(WindowWalk, CaptureRectFromTheChosenWindowAndPictureWindows) {
  const std::map<int64_t, PlistDict> windows = {{7, window(7, "Editor", 101, 51, 801, 601)},
                                                 {8, window(8, "Terminal", -3, 10, 200, 100)},
                                                 {9, window(9, "Desktop Picture", 0, 0, 1920, 1080)}};
  auto info = [&](int64_t n) { return windows.count(n) ? windows.at(n) : PlistDict{}; };
  struct Case { int64_t selected; std::string name; Rect start; Rect rect; std::vector<int64_t> elements; };
  const Case cases[] = {
      {7, "Editor", {1, 1, 1, 1}, {100, 50, 800, 600}, {7}},
      {8, "Terminal", {}, {-4, 10, 200, 100}, {8}},
      {9, "Desktop Picture", {}, {0, 0, 1920, 1080}, {8, 7, 9}},
      {42, "Gone", {10, 10, 20, 20}, {10, 10, 20, 20}, {}},
  };
  for (const auto& c : cases) {
    Rect rect = c.start;
    std::vector<int64_t> onScreen = {8, 7, 9};
    std::vector<int64_t> elements = onScreen;
    QVRecordManager::windowWalk(onScreen, info, c.selected, c.name, &rect, &elements);
    EXPECT_EQ(rect, c.rect) << c.name;
    EXPECT_EQ(elements, c.elements) << c.name;
  }
}

namespace {

using F = FakeAudioHardware;

struct DeviceCase {
  const char* name;
  std::vector<audio::DeviceInfo> table;
  std::string mic;     // chosen microphone ("" when none)
  std::string output;  // chosen output
  size_t aggregates;   // aggregates created
};

class AudioDevicesTest : public ::testing::Test {
 protected:
  void install(const std::vector<audio::DeviceInfo>& table) {
    installed_.reset();
    fake_ = std::make_unique<F>();
    fake_->table = table;
    installed_ = std::make_unique<F::Installed>(*fake_);
  }
  void TearDown() override {
    installed_.reset();
    foundation::UserDefaults::standard().removeObjectForKey("PreviousDefaultInputUID");
    foundation::UserDefaults::standard().removeObjectForKey("PreviousDefaultOutputUID");
  }
  std::unique_ptr<F> fake_;
  std::unique_ptr<F::Installed> installed_;
};

}  // namespace

TEST_F(AudioDevicesTest, MicrophoneAndOutputChoiceBuildsBothAggregates) {
  const auto speaker = F::output(20, "Built-in Output", "BuiltinOutput");
  const auto loop = F::loopback(30);
  const DeviceCase cases[] = {
      {"first pass picks the built-in microphone",
       {loop, F::input(2, "Built-in Microphone", "mic"), speaker}, "Built-in Microphone", "Built-in Output", 2},
      {"the walk stops at the first first-pass name",
       {F::input(2, "Built-in Microphone", "mic"), F::input(3, "External Microphone", "ext"), loop, speaker},
       "Built-in Microphone", "Built-in Output", 2},
      {"second pass: the last microphone-like device wins (no loop-back device, so no aggregate)",
       {F::input(2, "USB Microphone", "a"), F::input(3, "Desk Microphone", "b"), speaker}, "Desk Microphone",
       "Built-in Output", 0},
      {"second pass ends on the loop-back device",
       {F::input(2, "USB Microphone", "a"), loop, speaker}, "BlackHole 2ch", "Built-in Output", 2},
      {"headphones are an output of the first pass",
       {F::input(2, "Built-in Microphone", "mic"), loop, F::output(21, "Studio Headphones", "hp")},
       "Built-in Microphone", "Studio Headphones", 2},
      {"the built-in speaker by its unique id",
       {F::input(2, "Built-in Microphone", "mic"), loop, F::output(22, "Speaker", "BuiltInSpeakerDevice")},
       "Built-in Microphone", "Speaker", 2},
      {"no loop-back device: no aggregate", {F::input(2, "Built-in Microphone", "mic"), speaker},
       "Built-in Microphone", "Built-in Output", 0},
      {"no output: no aggregate", {F::input(2, "Built-in Microphone", "mic"), F::input(3, "Line In", "l")},
       "Built-in Microphone", "", 0},
  };
  for (const auto& c : cases) {
    install(c.table);
    QVRecordManager recorder;
    EXPECT_EQ(recorder.inputDevice ? recorder.inputDevice->name : "", c.mic) << c.name;
    if (!c.output.empty()) { EXPECT_EQ(recorder.outputDevice ? recorder.outputDevice->name : "", c.output) << c.name; }
    ASSERT_EQ(fake_->created.size(), c.aggregates) << c.name;
    if (c.aggregates == 2) {
      const auto& in = fake_->created[0];
      EXPECT_EQ(in.name, "LX-InputDevice");
      EXPECT_EQ(in.uid, "LX-InputDevice");
      EXPECT_FALSE(in.stacked);
      EXPECT_EQ(in.master, in.subdevices.at(0));
      EXPECT_EQ(in.subdevices.at(1), "BlackHole2ch_UID");
      const auto& out = fake_->created[1];
      EXPECT_EQ(out.name, "LX-OutputDevice");
      EXPECT_TRUE(out.stacked);
      EXPECT_EQ(out.subdevices.at(1), "BlackHole2ch_UID");
    }
  }
}

TEST_F(AudioDevicesTest, OldAggregatesAreDestroyedBeforeTheNewOnes) {
  install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
  audio::DeviceID oldIn = 0, oldOut = 0;
  fake_->createAggregateDevice({"LX-InputDevice", "LX-InputDevice", {"mic", "BlackHole2ch_UID"}, "mic", false}, oldIn);
  fake_->createAggregateDevice({"LX-OutputDevice", "LX-OutputDevice", {"out", "BlackHole2ch_UID"}, "out", true}, oldOut);
  fake_->created.clear();
  QVRecordManager recorder;
  EXPECT_EQ(fake_->destroyed, (std::vector<audio::DeviceID>{oldIn, oldOut}));
  EXPECT_EQ(fake_->created.size(), 2u);
  size_t inputs = 0;
  for (const auto& d : fake_->table) inputs += d.name == "LX-InputDevice";
  EXPECT_EQ(inputs, 1u);
}

TEST_F(AudioDevicesTest, SwitchRecordTypeSetsTheDefaultsByTable) {
  install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
  fake_->defaultInput = 2;
  fake_->defaultOutput = 20;
  QVRecordManager recorder;
  recorder.loadLXInputDevice();
  recorder.loadLXOutPutDevice();
  ASSERT_TRUE(recorder.aggregateInputDevcie && recorder.aggregateOutputDevice);
  struct Case { unsigned long type; std::string input; };
  const Case cases[] = {{0, "BlackHole 2ch"}, {1, "Built-in Microphone"}, {2, "LX-InputDevice"},
                        {3, "LX-InputDevice"}, {9, "LX-InputDevice"}};
  for (const auto& c : cases) {
    fake_->defaultsSet.clear();
    EXPECT_EQ(recorder.switchRecordType(c.type), 0);
    recorder.waitForDefaultSwitches();
    EXPECT_EQ(recorder.recordAudioType, c.type);
    EXPECT_EQ(recorder.selectInputDevice->name, c.input) << c.type;
    EXPECT_EQ(recorder.selectOutputDevice->name, "LX-OutputDevice");
    ASSERT_EQ(fake_->defaultsSet.size(), 2u);
    EXPECT_EQ(fake_->defaultsSet[0].second, recorder.selectInputDevice->deviceID);
  }
  // The defaults found before the first switch come back at quit.
  recorder.restoreSystemDefaults();
  EXPECT_EQ(fake_->defaultInput, 2u);
  EXPECT_EQ(fake_->defaultOutput, 20u);
}

// A session manager that confirms a new default only after a while holds up no main-thread call: the
// switches run in order off it, and the quit gives the old defaults back after them.
TEST_F(AudioDevicesTest, ASlowDefaultSwitchDoesNotHoldTheCaller) {
  install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
  fake_->defaultInput = 2;
  fake_->defaultOutput = 20;
  QVRecordManager recorder;
  recorder.loadLXInputDevice();
  recorder.loadLXOutPutDevice();
  // Each switch takes a second: a caller that waited for even one is told apart from a loaded machine.
  fake_->setDefaultDelay = std::chrono::milliseconds(1000);
  fake_->threadSafe = true;
  const auto before = std::chrono::steady_clock::now();
  recorder.switchRecordType(QVRecordAudioTypeMicrophone);
  recorder.switchRecordType(QVRecordAudioTypeBoth);
  const auto held = std::chrono::steady_clock::now() - before;
  EXPECT_LT(held, std::chrono::milliseconds(1000)) << "the caller waited for the sound server";
  recorder.waitForDefaultSwitches();
  ASSERT_EQ(fake_->defaultsSet.size(), 4u);
  EXPECT_EQ(fake_->defaultInput, recorder.aggregateInputDevcie->deviceID);
  fake_->setDefaultDelay = std::chrono::milliseconds(0);
  recorder.restoreSystemDefaults();
  EXPECT_EQ(fake_->defaultInput, 2u);
  EXPECT_EQ(fake_->defaultOutput, 20u);
}

// The microphone that was the default goes while recording: the quit gives back a real input, never the
// loop-back the server fell back to; with no real input left the default stays as the server has it.
TEST_F(AudioDevicesTest, AGoneDefaultIsGivenBackAsARealDevice) {
  struct Case { bool otherMicrophone; audio::DeviceID expected; };
  for (const Case c : {Case{true, 5}, Case{false, 30}}) {
    SCOPED_TRACE(c.otherMicrophone);
    install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
    fake_->defaultInput = 2;
    fake_->defaultOutput = 20;
    QVRecordManager recorder;
    recorder.loadLXInputDevice();
    recorder.loadLXOutPutDevice();
    recorder.switchRecordType(QVRecordAudioTypeBoth);
    recorder.waitForDefaultSwitches();
    // Unplugged; the aggregates are gone at quit and the server fell back to the loop-back's monitor.
    std::erase_if(fake_->table, [](const audio::DeviceInfo& d) { return d.deviceID != 30 && d.deviceID != 20; });
    if (c.otherMicrophone) fake_->table.push_back(F::input(5, "USB Microphone", "usb"));
    fake_->defaultInput = 30;
    recorder.restoreSystemDefaults();
    EXPECT_EQ(fake_->defaultInput, c.expected);
    EXPECT_EQ(fake_->defaultOutput, 20u);
  }
}

TEST_F(AudioDevicesTest, DeviceChangeDuringARecordingDefersTheRebuild) {
  install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
  QVRecordManager recorder;
  recorder.loadLXInputDevice();
  recorder.loadLXOutPutDevice();
  fake_->created.clear();
  recorder.status = QVRecordStatusRecording;
  fake_->table.push_back(F::input(4, "USB Microphone", "usb"));
  recorder.prepareDevice();
  EXPECT_TRUE(fake_->created.empty());
  recorder.status = QVRecordStatusStopped;
  recorder.rebuildAggregatesIfDeferred();
  EXPECT_EQ(fake_->created.size(), 2u);

  // A sub-device in use that is gone is rebuilt at once.
  recorder.loadLXInputDevice();
  recorder.loadLXOutPutDevice();
  fake_->created.clear();
  recorder.status = QVRecordStatusRecording;
  fake_->table.erase(fake_->table.begin());  // the microphone
  recorder.prepareDevice();
  EXPECT_FALSE(fake_->created.empty());
  recorder.status = QVRecordStatusStopped;
}

TEST(RecorderDevices, MicrophoneLikeNames) {
  struct Case { const char* name; bool like; };
  const Case cases[] = {{"Built-in Microphone", true}, {"外置麦克风", true}, {"內建咪高風", true},
                        {"MacBook Pro Mic", true}, {"Microphone Array (USB)", false}, {"Line In", false}};
  for (const auto& c : cases) {
    SonyxDevice d;
    d.name = c.name;
    EXPECT_EQ(QVRecordManager::isMicrophoneLike(d), c.like) << c.name;
  }
}

TEST_F(AudioDevicesTest, ScreenSessionCropFollowsTheConfirmedRegion) {
  install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
  QVRecordManager recorder;
  const Rect region{100, 100, 800, 600};
  recorder.setCaptureRect(region);
  recorder.captrueScreenInputEnable(true);
  recorder.captrueScreenInputEnable(true);
  EXPECT_EQ(recorder.captureRect(), region);
  ASSERT_TRUE(recorder.captureScreenInput);
  EXPECT_EQ(recorder.captureScreenInput->cropRect(), region);
  recorder.captrueScreenInputEnable(false);

  recorder.setCaptureRect({});
  recorder.captrueScreenInputEnable(true);
  EXPECT_TRUE(recorder.captureScreenInput->cropRect().isZero());
  recorder.captrueScreenInputEnable(false);
}

namespace {

using testenv::LogLines;

// Sound capture in these tests finds no sound server: the device layer is the test double.
void noSoundServer() { ::setenv("PULSE_SERVER", "unix:/nonexistent/screentake/native", 1); }

}  // namespace

TEST_F(AudioDevicesTest, AFailedDeviceQueryKeepsTheLastKnownList) {
  noSoundServer();
  install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
  QVRecordManager recorder;
  AppDelegate* app = AppDelegate::sharedInstance();
  app->inputDevices = SonyxDevice::inputDevices();
  app->outputDevices = SonyxDevice::outputDevices();
  const size_t knownInputs = app->inputDevices.size(), knownOutputs = app->outputDevices.size();
  recorder.recordAudioType = QVRecordAudioTypeMicrophone;
  recorder.status = QVRecordStatusRecording;
  int stops = 0, sourceItems = 0;
  recorder.env.recordScreenClicked = [&] { ++stops; };
  recorder.env.selectAudioSourceItem = [&](long) { ++sourceItems; };

  LogLines log;
  fake_->devicesStatus = audio::kErrorTimedOut;  // the sound server does not answer in time
  recorder.deviceWatchTick();
  capture::SessionNotification error{capture::SessionEvent::RuntimeError, {}, capture::CaptureError{}};
  error.error->code = capture::CaptureErrorCode::DeviceLost;
  recorder.captureSessionRuntimeErrorNotification(error);
  EXPECT_FALSE(recorder.deviceCheck());

  EXPECT_EQ(recorder.recordAudioType, QVRecordAudioTypeMicrophone) << "one time-out is no microphone gone";
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(sourceItems, 0);
  EXPECT_EQ(app->inputDevices.size(), knownInputs);
  EXPECT_EQ(app->outputDevices.size(), knownOutputs);
  EXPECT_EQ(log.count("the device list could not be read"), 3);

  // The server answers again: a real change is acted on.
  fake_->devicesStatus = audio::kNoError;
  fake_->table.erase(fake_->table.begin());
  recorder.deviceWatchTick();
  EXPECT_EQ(recorder.recordAudioType, QVRecordAudioTypeSystem);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(app->inputDevices.size(), SonyxDevice::inputDevices().size());
  EXPECT_EQ(app->inputDevices.size(), knownInputs - 1);
  recorder.status = QVRecordStatusStopped;
}

TEST_F(AudioDevicesTest, MicrophoneGoneStopsAMicrophoneRecordingAlsoWhenPaused) {
  noSoundServer();
  struct Case {
    const char* name;
    unsigned long status;
    unsigned long sound;
    bool stopped;
  };
  const Case cases[] = {
      {"recording the microphone", QVRecordStatusRecording, QVRecordAudioTypeMicrophone, true},
      {"paused microphone recording", QVRecordStatusPaused, QVRecordAudioTypeMicrophone, true},
      {"resumed microphone recording", QVRecordStatusResumed, QVRecordAudioTypeMicrophone, true},
      {"nothing recording", QVRecordStatusStopped, QVRecordAudioTypeMicrophone, false},
      {"recording system sound", QVRecordStatusRecording, QVRecordAudioTypeSystem, false},
  };
  for (const auto& c : cases) {
    install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
    QVRecordManager recorder;
    recorder.recordAudioType = c.sound;
    recorder.status = c.status;
    recorder.isWorking = c.status == QVRecordStatusRecording || c.status == QVRecordStatusResumed;
    int stops = 0, alerts = 0;
    recorder.env.recordScreenClicked = [&] { ++stops; };
    recorder.env.showAlert = [&](const std::string&) { ++alerts; };
    fake_->table.erase(fake_->table.begin());
    EXPECT_TRUE(recorder.deviceCheck()) << c.name;
    EXPECT_EQ(stops, c.stopped ? 1 : 0) << c.name;
    EXPECT_EQ(alerts, c.stopped ? 1 : 0) << c.name;
    EXPECT_EQ(recorder.recordAudioType, QVRecordAudioTypeSystem) << c.name;
    recorder.status = QVRecordStatusStopped;
  }
}

TEST_F(AudioDevicesTest, ScreenInputFrameDurationTruncatesTheRate) {
  install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
  QVRecordManager recorder;
  AppDelegate* app = AppDelegate::sharedInstance();
  const float saved = app->fps;
  struct Case { float fps; double duration; };
  const Case cases[] = {{29.97f, 1.0 / 29}, {25, 1.0 / 25}, {23.976f, 1.0 / 23}, {30, 1.0 / 30}, {20, 1.0 / 20}};
  for (const auto& c : cases) {
    app->fps = c.fps;
    recorder.captrueScreenInputEnable(true);
    ASSERT_TRUE(recorder.captureScreenInput);
    EXPECT_DOUBLE_EQ(recorder.captureScreenInput->minFrameDuration.load(), c.duration) << c.fps;
  }
  recorder.captrueScreenInputEnable(false);
  app->fps = saved;
}

TEST_F(AudioDevicesTest, SessionNotificationsForgetTheStoppedSessionAndCheckDevicesOnErrors) {
  noSoundServer();
  install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
  QVRecordManager recorder;
  AppDelegate* app = AppDelegate::sharedInstance();
  app->inputDevices = SonyxDevice::inputDevices();
  app->outputDevices = SonyxDevice::outputDevices();

  // Did stop: the sound session, its output and connection are forgotten; the other sessions stay.
  auto sound = capture::CaptureSession::create();
  auto screen = capture::CaptureSession::create();
  recorder.captureAudioSession = sound;
  recorder.audioDataOutput = std::make_shared<capture::AudioDataOutput>();
  recorder.audioConnection =
      std::make_shared<capture::CaptureConnection>(capture::MediaType::Audio, nullptr, recorder.audioDataOutput.get());
  recorder.captureScreenSession = screen;
  {
    LogLines log;
    recorder.captureSessionStoppedRunningNotification({capture::SessionEvent::DidStopRunning, sound, {}});
    EXPECT_FALSE(recorder.captureAudioSession);
    EXPECT_FALSE(recorder.audioDataOutput);
    EXPECT_FALSE(recorder.audioConnection);
    EXPECT_EQ(recorder.captureScreenSession, screen);
    recorder.captrueAudioInputEnable(false);
    EXPECT_EQ(log.count("get deview input with device failed"), 1);
  }

  // Errors: a device check only when the notification carries an error and the output count changed.
  struct Case {
    const char* name;
    capture::SessionEvent event;
    bool withError;
    bool outputGone;
    bool checked;
  };
  const Case cases[] = {
      {"runtime error, outputs unchanged", capture::SessionEvent::RuntimeError, true, false, false},
      {"runtime error, an output gone", capture::SessionEvent::RuntimeError, true, true, true},
      {"started with an error, an output gone", capture::SessionEvent::DidStartRunning, true, true, true},
      {"started without an error", capture::SessionEvent::DidStartRunning, false, true, false},
  };
  for (const auto& c : cases) {
    install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out"),
             F::output(21, "HDMI", "hdmi")});
    app->outputDevices = SonyxDevice::outputDevices();
    if (c.outputGone) fake_->table.pop_back();
    LogLines log;
    capture::SessionNotification n{c.event, screen, {}};
    if (c.withError) n.error = capture::CaptureError{capture::CaptureErrorCode::DeviceLost, "gone"};
    if (c.event == capture::SessionEvent::RuntimeError) recorder.captureSessionRuntimeErrorNotification(n);
    else recorder.captureSessionDidStartRunningNotification(n);
    EXPECT_EQ(log.count("error:gone"), c.withError ? 1 : 0) << c.name;
    // The check chooses the devices again, which rebuilds the aggregates, and renews the snapshot.
    EXPECT_EQ(!fake_->created.empty(), c.checked) << c.name;
    EXPECT_EQ(app->outputDevices.size(), c.checked ? SonyxDevice::outputDevices().size() : 3u) << c.name;
  }
}

namespace {

// A device table that notes when it is read (each device-watch tick reads it once).
class TimedAudioHardware : public FakeAudioHardware {
 public:
  Status devices(std::vector<DeviceInfo>& out) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      reads.push_back(std::chrono::steady_clock::now());
    }
    return FakeAudioHardware::devices(out);
  }
  size_t readCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return reads.size();
  }
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> reads;
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

TEST(DeviceWatch, OneWatchAtATimeEveryHalfSecond) {
  noSoundServer();
  testenv::ensureGuiApplication();
  TimedAudioHardware fake;
  fake.table = {F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")};
  FakeAudioHardware::Installed installed(fake);
  QVRecordManager recorder;
  AppDelegate* app = AppDelegate::sharedInstance();
  app->inputDevices = SonyxDevice::inputDevices();
  app->outputDevices = SonyxDevice::outputDevices();
  recorder.recordAudioType = QVRecordAudioTypeNone;  // the session stays empty; the watch runs all the same
  // The aggregates' follow-up look-ups (0.5 s after they were made; later on a busy machine) are done once the
  // device table has been left alone for 0.8 s.
  for (int i = 0; i < 100; ++i) {
    const size_t reads = fake.readCount();
    testenv::runMainLoop(0.8);
    if (fake.readCount() == reads) break;
  }

  // Opened twice: one watch, reading the devices once per tick, 0.5 s apart (timers never fire early).
  const size_t before = fake.readCount();
  const auto opened = std::chrono::steady_clock::now();
  recorder.captrueAudioInputEnable(true);
  recorder.captrueAudioInputEnable(true);
  EXPECT_TRUE(recorder.isDeviceWatchRunning());
  for (int i = 0; i < 200 && fake.readCount() < before + 3; ++i) testenv::runMainLoop(0.05);
  std::vector<std::chrono::steady_clock::time_point> ticks;
  {
    std::lock_guard<std::mutex> lock(fake.mutex);
    ticks.assign(fake.reads.begin() + static_cast<long>(before), fake.reads.end());
  }
  ASSERT_GE(ticks.size(), 3u);
  EXPECT_GE(seconds(ticks[0] - opened), 0.49);
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(seconds(ticks[i] - ticks[i - 1]), 0.49) << "tick " << i;

  // A device that comes is noticed at the next tick: the snapshot is renewed and the source stays.
  fake.table.push_back(F::input(4, "USB Microphone", "usb"));
  for (int i = 0; i < 200 && app->inputDevices.size() != 4; ++i) testenv::runMainLoop(0.05);
  EXPECT_EQ(app->inputDevices.size(), 4u);
  EXPECT_EQ(recorder.recordAudioType, QVRecordAudioTypeNone);

  // Closed: no tick any more.
  recorder.captrueAudioInputEnable(false);
  EXPECT_FALSE(recorder.isDeviceWatchRunning());
  testenv::runMainLoop(0.6);  // the new aggregates' follow-up look-ups
  const size_t closed = fake.readCount();
  testenv::runMainLoop(1.2);
  EXPECT_EQ(fake.readCount(), closed);
}

namespace {

// libMediaEncoder as the routing sees it: pushes counted, the encoded time set by the test.
struct RoutingLibrary {
  std::mutex stampsMutex;
  std::vector<int64_t> videoStamps;  // ms, as pushed
  std::atomic<int> videoPushes{0};
  std::atomic<int> audioPushes{0};
  std::atomic<int64_t> encodedMs{0};
  std::atomic<int> encodeResult{0};
};
RoutingLibrary* routingLibrary = nullptr;

EncoderLibraryCalls routingCalls() {
  EncoderLibraryCalls c;
  c.apiEncoderCreate = []() -> MediaEncoder* { return reinterpret_cast<MediaEncoder*>(uintptr_t(1)); };
  c.apiEncoderSetOutputPath = [](MediaEncoder*, const char*) { return 0; };
  c.apiEncoderSetImageSize = [](MediaEncoder*, int32_t, int32_t) { return 0; };
  c.apiEncoderSetImageFormat = [](MediaEncoder*, int32_t) { return 0; };
  c.apiEncoderSetOutputSize = [](MediaEncoder*, int32_t, int32_t) { return 0; };
  c.apiEncoderSetFps = [](MediaEncoder*, double) { return 0; };
  c.apiEncoderSetVideoBitrate = [](MediaEncoder*, double) { return 0; };
  c.apiEncoderSetAudioSrcContext = [](MediaEncoder*, int32_t, int32_t, int32_t) { return 0; };
  c.apiEncoderSetAudioBitrate = [](MediaEncoder*, double) { return 0; };
  c.apiEncoderSetAudioEncodeContext = [](MediaEncoder*, int32_t, int32_t) { return 0; };
  c.apiEncoderSetLimitTime = [](MediaEncoder*, int32_t) { return 1; };
  c.apiEncoderSetLimitSize = [](MediaEncoder*, int32_t) { return 1; };
  c.apiEncoderEncode = [](MediaEncoder*) { return routingLibrary->encodeResult.load(); };
  c.apiEncoderPushVideo = [](MediaEncoder*, const VIDEO_PACKET*, int64_t pts) {
    {
      std::lock_guard<std::mutex> lock(routingLibrary->stampsMutex);
      routingLibrary->videoStamps.push_back(pts);
    }
    ++routingLibrary->videoPushes;
    return 0;
  };
  c.apiEncoderPushAudio = [](MediaEncoder*, const EncoderAudioFrame*) {
    ++routingLibrary->audioPushes;
    return 0;
  };
  c.apiEncodePushVideoTrailer = [](MediaEncoder*) { return 0; };
  c.apiEncodePushAudioTrailer = [](MediaEncoder*) { return 0; };
  c.apiEncodeIsDone = [](MediaEncoder*) { return 1; };
  c.apiEncoderClose = [](MediaEncoder*) { return 0; };
  c.apiEncoderGetEncodedTimestamp = [](MediaEncoder*) { return routingLibrary->encodedMs.load(); };
  c.apiEncoderGetFileSize = [](MediaEncoder*) { return int64_t(0); };
  return c;
}

struct DurationCounter : QVRecordAudioManagerDelegate {
  std::atomic<int> calls{0};
  std::atomic<int32_t> last{-1};
  void recordScreenTimeDuration(int32_t seconds) override {
    ++calls;
    last = seconds;
  }
};

}  // namespace

TEST_F(AudioDevicesTest, RoutingPushesOnlyWhatARunningRecordingTakes) {
  testenv::ensureGuiApplication();
  install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
  struct Case {
    const char* name;
    unsigned long status;
    unsigned long source;
    bool encoderStarts;
    Rect region;  // zero: the whole screen, and there is none
    int soundPushed, framesPushed, durations, metered;
    bool pausing = false;  // the pause has begun, the status does not say so yet
  };
  const Rect region{0, 0, 64, 48};
  const Case cases[] = {
      {"recording the screen", QVRecordStatusRecording, QVRecordVideoTypeArea, true, region, 1, 1, 2, 1},
      {"resumed", QVRecordStatusResumed, QVRecordVideoTypeArea, true, region, 1, 1, 2, 1},
      {"paused: frames dropped, sound metered only", QVRecordStatusPaused, QVRecordVideoTypeArea, true, region, 0, 0, 0, 1},
      {"stopped", QVRecordStatusStopped, QVRecordVideoTypeArea, true, region, 0, 0, 0, 1},
      {"sound only: the frame is dropped", QVRecordStatusRecording, QVRecordVideoTypeAudioOnly, true, region, 1, 0, 1, 1},
      {"encoder idle: nothing pushed, no duration", QVRecordStatusRecording, QVRecordVideoTypeArea, false, region, 0, 0, 0, 1},
      {"no picture can be made: no hand-off, no duration", QVRecordStatusRecording, QVRecordVideoTypeArea, true, Rect{}, 1, 0, 1, 1},
      {"a pause under way: the frame is not stamped with the paused stretch", QVRecordStatusRecording,
       QVRecordVideoTypeArea, true, region, 1, 0, 1, 1, true},
  };
  for (const auto& c : cases) {
    RoutingLibrary lib;
    routingLibrary = &lib;
    lib.encodedMs = 2999;
    lib.encodeResult = c.encoderStarts ? 0 : -1;
    DurationCounter durations;
    int metered = 0;
    {
      QVRecordManager recorder;
      recorder.setEncodeManager(std::make_unique<EncodeManager>(routingCalls()));
      recorder.delegate = &durations;
      recorder.env.levelContext = [&] {
        ++metered;
        return metering::LevelContext{};
      };
      EncodeManager* encoder = recorder.encodeManager();
      encoder->audioChannels = 2;
      encoder->audioSamples = 44100;
      encoder->startEncoderEncode();
      ASSERT_EQ(encoder->isWorking.load(), c.encoderStarts) << c.name;

      recorder.recordVideoType = c.source;
      recorder.recordAudioType = QVRecordAudioTypeSystem;
      recorder.status = c.status;
      recorder.setScreen(std::nullopt);
      recorder.setCaptureRect(c.region);
      recorder.audioDataOutput = std::make_shared<capture::AudioDataOutput>();
      recorder.audioConnection = std::make_shared<capture::CaptureConnection>(capture::MediaType::Audio, nullptr,
                                                                              recorder.audioDataOutput.get());
      recorder.captureScreenOutput = std::make_shared<capture::VideoDataOutput>();
      recorder.screenConnection = std::make_shared<capture::CaptureConnection>(capture::MediaType::Video, nullptr,
                                                                               recorder.captureScreenOutput.get());
      auto sound = std::make_shared<capture::SampleBuffer>();
      sound->mediaType = capture::MediaType::Audio;
      sound->audioData.assign(1024 * 2 * 4, 0);
      auto frame = std::make_shared<capture::SampleBuffer>();
      frame->imageBuffer = std::make_shared<capture::PixelBuffer>(64, 48);

      if (c.pausing) recorder.timing.lock()->pause(recorder.env.now());
      recorder.captureOutput(recorder.audioDataOutput.get(), sound, recorder.audioConnection.get());
      recorder.captureOutput(recorder.captureScreenOutput.get(), frame, recorder.screenConnection.get());
      testenv::runMainLoop(0.05);  // the hand-offs and level updates on the main queue

      EXPECT_EQ(lib.audioPushes.load(), c.soundPushed) << c.name;
      EXPECT_EQ(lib.videoPushes.load(), c.framesPushed) << c.name;
      EXPECT_EQ(durations.calls.load(), c.durations) << c.name;
      if (c.durations) { EXPECT_EQ(durations.last.load(), c.source == QVRecordVideoTypeAudioOnly ? 0 : 2) << c.name; }
      EXPECT_EQ(metered, c.metered) << c.name;
      recorder.status = QVRecordStatusStopped;
      encoder->stopEncoderEncode();
    }
    routingLibrary = nullptr;
  }
}

// A main thread that falls behind (a loaded machine) does not gather the screen's pictures without bound:
// beyond the encoder queue's 128 MB the frames are dropped before their hand-off, with no duration call;
// once the main thread has caught up, frames go through again.
TEST_F(AudioDevicesTest, ScreenFramesWaitingForTheMainThreadAreBoundedInBytes) {
  testenv::ensureGuiApplication();
  install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
  RoutingLibrary lib;
  routingLibrary = &lib;
  DurationCounter durations;
  {
    QVRecordManager recorder;
    recorder.setEncodeManager(std::make_unique<EncodeManager>(routingCalls()));
    recorder.delegate = &durations;
    EncodeManager* encoder = recorder.encodeManager();
    encoder->startEncoderEncode();
    ASSERT_TRUE(encoder->isWorking.load());
    recorder.recordVideoType = QVRecordVideoTypeArea;
    recorder.recordAudioType = QVRecordAudioTypeNone;
    recorder.status = QVRecordStatusRecording;
    recorder.setScreen(std::nullopt);
    recorder.setCaptureRect(Rect{0, 0, 1920, 1080});
    recorder.captureScreenOutput = std::make_shared<capture::VideoDataOutput>();
    recorder.screenConnection = std::make_shared<capture::CaptureConnection>(capture::MediaType::Video, nullptr,
                                                                             recorder.captureScreenOutput.get());
    auto frame = std::make_shared<capture::SampleBuffer>();
    frame->imageBuffer = std::make_shared<capture::PixelBuffer>(1920, 1080);
    auto deliver = [&](int n) {
      for (int i = 0; i < n; ++i)
        recorder.captureOutput(recorder.captureScreenOutput.get(), frame, recorder.screenConnection.get());
    };
    const int fit = static_cast<int>((size_t{128} << 20) / (size_t{1920} * 1080 * 4));  // 16 pictures
    deliver(40);  // the main loop does not run meanwhile
    EXPECT_EQ(durations.calls.load(), fit) << "a duration only for a frame handed over";
    testenv::runMainLoop(0.05);
    EXPECT_EQ(lib.videoPushes.load(), fit);
    deliver(3);
    testenv::runMainLoop(0.05);
    EXPECT_EQ(lib.videoPushes.load(), fit + 3) << "the main thread caught up: frames go through again";
    recorder.status = QVRecordStatusStopped;
    encoder->stopEncoderEncode();
  }
  routingLibrary = nullptr;
}

// Pictures handed over late and together (a busy capture queue) keep the times they were taken at, so that
// they meet the sound taken with them; one without a time of capture is stamped as it is handled.
TEST_F(AudioDevicesTest, PicturesAreStampedWhenTakenNotWhenHandled) {
  testenv::ensureGuiApplication();
  install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
  RoutingLibrary lib;
  routingLibrary = &lib;
  {
    QVRecordManager recorder;
    recorder.setEncodeManager(std::make_unique<EncodeManager>(routingCalls()));
    EncodeManager* encoder = recorder.encodeManager();
    encoder->startEncoderEncode();
    ASSERT_TRUE(encoder->isWorking.load());
    recorder.recordVideoType = QVRecordVideoTypeArea;
    recorder.recordAudioType = QVRecordAudioTypeNone;
    recorder.status = QVRecordStatusRecording;
    recorder.setScreen(std::nullopt);
    recorder.setCaptureRect(Rect{0, 0, 64, 48});
    recorder.captureScreenOutput = std::make_shared<capture::VideoDataOutput>();
    recorder.screenConnection = std::make_shared<capture::CaptureConnection>(capture::MediaType::Video, nullptr,
                                                                             recorder.captureScreenOutput.get());
    const double now = foundation::monotonicNow();
    for (double takenAt : {now - 0.3, now - 0.2, now - 0.1, 0.0}) {
      auto frame = std::make_shared<capture::SampleBuffer>();
      frame->imageBuffer = std::make_shared<capture::PixelBuffer>(64, 48);
      frame->presentationTime = takenAt;
      recorder.captureOutput(recorder.captureScreenOutput.get(), frame, recorder.screenConnection.get());
    }
    testenv::runMainLoop(0.05);
    std::vector<int64_t> stamps;
    {
      std::lock_guard<std::mutex> lock(lib.stampsMutex);
      stamps = lib.videoStamps;
    }
    ASSERT_EQ(stamps.size(), 4u);
    EXPECT_EQ(stamps[0], 0);
    EXPECT_NEAR(stamps[1], 100, 1);
    EXPECT_NEAR(stamps[2], 200, 1);
    EXPECT_GE(stamps[3], 300) << "handled after the others were taken";
    recorder.status = QVRecordStatusStopped;
    encoder->stopEncoderEncode();
  }
  routingLibrary = nullptr;
}

// An output the recorder lets go (replaced when its capture opens again, or its session stopped) calls it no
// more, and its queue has run what it still held for it: later it could reach a recorder already gone.
TEST_F(AudioDevicesTest, OutputsLetGoNoLongerCallTheRecorder) {
  testenv::ensureGuiApplication();
  noSoundServer();
  install({F::input(2, "Built-in Microphone", "mic"), F::loopback(30), F::output(20, "Built-in Output", "out")});
  testenv::ScopedCamera camera(std::make_shared<testenv::TestPatternCamera>());
  QVRecordManager recorder;
  AppDelegate::sharedInstance();
  struct Case {
    const char* name;
    std::function<void(bool)> enable;
    std::function<capture::CaptureOutputRef()> output;
    std::function<dispatch::SerialQueueRef()> queue;
    std::function<capture::CaptureSessionRef()> session;
  };
  const Case cases[] = {
      {"camera", [&](bool on) { recorder.captrueVideoInputEnable(on); }, [&] { return recorder.captureVideoOutput; },
       [&] { return recorder.videoOutputQueue; }, [&] { return recorder.captureVideoSession; }},
      {"screen", [&](bool on) { recorder.captrueScreenInputEnable(on); }, [&] { return recorder.captureScreenOutput; },
       [&] { return recorder.screenOutputQueue; }, [&] { return recorder.captureScreenSession; }},
  };
  for (const auto& c : cases) {
    c.enable(true);
    const capture::CaptureOutputRef first = c.output();
    const dispatch::SerialQueueRef firstQueue = c.queue();
    ASSERT_TRUE(first && firstQueue) << c.name;
    EXPECT_EQ(first->sampleBufferDelegate(), &recorder) << c.name;
    testenv::runMainLoop(0.1);
    c.enable(true);
    EXPECT_EQ(first->sampleBufferDelegate(), nullptr) << c.name << ": replaced";
    EXPECT_EQ(firstQueue->pendingCount(), 0u) << c.name;

    const capture::CaptureOutputRef second = c.output();
    const capture::CaptureSessionRef session = c.session();
    c.enable(false);
    recorder.captureSessionStoppedRunningNotification({capture::SessionEvent::DidStopRunning, session, {}});
    EXPECT_FALSE(c.output()) << c.name;
    EXPECT_EQ(second->sampleBufferDelegate(), nullptr) << c.name << ": its session stopped";
  }
}
