#include <gtest/gtest.h>

#include "engine/QVRecordManager.h"
#include "platform/foundation/UserDefaults.h"
#include "support/FakeAudioHardware.h"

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
      if (s.op == 'f') EXPECT_DOUBLE_EQ(t.frameTimestamp(s.at), s.expect) << c.name << " at " << s.at;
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
    if (!c.output.empty()) EXPECT_EQ(recorder.outputDevice ? recorder.outputDevice->name : "", c.output) << c.name;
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
