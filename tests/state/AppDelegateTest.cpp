#include "state/AppDelegate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Event.h"
#include "support/FakeAudioHardware.h"
#include "support/LogLines.h"
#include "support/TestEnv.h"

using foundation::PlistArray;
using foundation::PlistValue;
using foundation::UserDefaults;
namespace fs = std::filesystem;

namespace {

class SharedStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::ensureGuiApplication();
    fs::remove_all(testenv::home() + "/.config");
    UserDefaults::resetStandard();
    AppDelegate::resetSharedInstanceForTesting();
    fake_.table = {FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone"),
                   FakeAudioHardware::loopback(3), FakeAudioHardware::output(4, "Built-in Output", "BuiltinOutput")};
  }
  void TearDown() override {
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults::resetStandard();
  }
  // A fresh launch on the store as it stands.
  AppDelegate* launch() {
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults::resetStandard();
    return AppDelegate::sharedInstance();
  }
  UserDefaults& store() { return UserDefaults::standard(); }

  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
};

}  // namespace

TEST_F(SharedStateTest, FirstLaunchWritesEveryFirstRunValue) {
  AppDelegate* app = launch();
  const std::map<std::string, PlistValue> firstRun = {
      {"IsFirstRun", 1}, {"EventStartOrStop", 18}, {"EventResumeOrPause", 19}, {"EventOnOrOffCaptrue", 20},
      {"EventScreenshot", 21}, {"EventShowDrawTool", 23}, {"EventStartOrStopChar", "⌘ 1"},
      {"EventResumeOrPauseChar", "⌘ 2"}, {"EventOnOrOffCaptrueChar", "⌘ 3"}, {"EventScreenshotChar", "⌘ 4"},
      {"EventShowDrawToolChar", "⌘ 5"}, {"Watermark_alpha", 1}, {"Watermark_shadow", 0}, {"Watermark_scale", 1},
      {"Watermark_isShow", 0}, {"Watermark_textString", "Screentake"}, {"TimeFramStyleIndex", 0},
      {"IsShowMouse", true}, {"IsMouseClickEffect", true}, {"IsMouseHighlight", false}, {"IsShowReverseTime", true},
      {"FramItemIndex", 1}, {"FpsItemIndex", 3}, {"VideoTypeIndex", 1}, {"AudioTypeIndex", 0},
      {"RecordAudioType", 0}, {"Watermark_Type", 2}, {"IsCaptrueMirrored", true}, {"Linewidth", 2}};
  for (const auto& [key, value] : firstRun) EXPECT_EQ(store().objectForKey(key), value) << key;
  EXPECT_EQ(store().arrayForKey("Watermark_color"), (PlistArray{PlistValue(1), PlistValue(0), PlistValue(0)}));

  EXPECT_EQ(app->finshpopIndex, 1);
  EXPECT_EQ(app->recordEndFileSize, 100);
  EXPECT_EQ(app->recordManager()->recordVideoType, 0u);
  EXPECT_EQ(app->recordManager()->recordAudioType, 0u);
  EXPECT_EQ(app->fpsItemIndex, 3);
  EXPECT_EQ(app->videoTypes.at(app->videoTypeBoxIndex), ".mp4");
  EXPECT_TRUE(app->isShowMouse);
  EXPECT_EQ(app->watermarkType, 2u);

  // A second launch keeps what the user changed.
  store().setInteger(5, "FpsItemIndex");
  EXPECT_EQ(launch()->fpsItemIndex, 5);
  EXPECT_EQ(store().integerForKey("FpsItemIndex"), 5);
}

TEST_F(SharedStateTest, OlderStoreGetsThePaletteHotKeyOnly) {
  store().setInteger(1, "IsFirstRun");
  store().setInteger(30, "EventStartOrStop");
  launch();
  EXPECT_EQ(store().stringForKey("EventShowDrawToolChar"), "⌘ 5");
  EXPECT_EQ(store().integerForKey("EventShowDrawTool"), 23);
  EXPECT_EQ(store().integerForKey("EventStartOrStop"), 30);
  EXPECT_FALSE(store().hasKey("FpsItemIndex"));
}

TEST_F(SharedStateTest, LoadedValuesAndFallbacks) {
  struct Case { const char* key; PlistValue stored; std::function<double(AppDelegate*)> read; double expect; };
  const Case cases[] = {
      {"AutoStop_FileSize", PlistValue(0), [](AppDelegate* a) { return a->recordEndFileSize.load(); }, 100},
      {"AutoStop_FileSize", PlistValue(250.7), [](AppDelegate* a) { return a->recordEndFileSize.load(); }, 250},
      {"AutoStop_Time", PlistValue(0), [](AppDelegate* a) { return a->recordEndTimeDuration.load(); }, 600},
      {"AutoStop_Time", PlistValue(90.9), [](AppDelegate* a) { return a->recordEndTimeDuration.load(); }, 90},
      {"AutoStop_FinshIndex", PlistValue(2), [](AppDelegate* a) { return double(a->finshpopIndex); }, 2},
      // Stored indexes out of their tables fall back to the first-run values.
      {"FpsItemIndex", PlistValue(17), [](AppDelegate* a) { return double(a->fpsItemIndex); }, 3},
      {"VideoTypeIndex", PlistValue(-1), [](AppDelegate* a) { return double(a->videoTypeBoxIndex); }, 1},
      {"FramItemIndex", PlistValue(3), [](AppDelegate* a) { return double(a->framItemIndex); }, 1},
      {"AudioTypeIndex", PlistValue(2), [](AppDelegate* a) { return double(a->audioExtensionIndex); }, 2},
  };
  for (const auto& c : cases) {
    store().setObject(c.stored, c.key);
    EXPECT_DOUBLE_EQ(c.read(launch()), c.expect) << c.key;
  }
  store().setString("Old text", "Watermark_textString");
  launch();
  EXPECT_EQ(store().stringForKey("Watermark_textString"), "Screentake");
}

TEST_F(SharedStateTest, MicrophoneSourceNeedsAMicrophone) {
  using F = FakeAudioHardware;
  struct Case { const char* name; std::vector<audio::DeviceInfo> table; int64_t stored; unsigned long expect; };
  const Case cases[] = {
      {"microphone present", fake_.table, 1, 1},
      {"loop-back and aggregate only", {F::loopback(3), F::input(9, "LX-InputDevice", "LX-InputDevice")}, 1, 1},
      {"no input at all", {F::output(4, "Built-in Output", "o")}, 1, 0},
      {"both without a microphone", {F::output(4, "Built-in Output", "o")}, 2, 2},
  };
  store().setInteger(1, "IsFirstRun");
  for (const auto& c : cases) {
    fake_.table = c.table;
    store().setInteger(c.stored, "RecordAudioType");
    EXPECT_EQ(launch()->recordManager()->recordAudioType, c.expect) << c.name;
    EXPECT_EQ(store().integerForKey("RecordAudioType"), c.stored) << c.name;
  }
}

TEST_F(SharedStateTest, TimeStylesFollowTheLanguage) {
  store().setInteger(0, "AppLanguage");
  AppDelegate* app = launch();
  auto styles = app->timeFramStyles.get();
  ASSERT_EQ(styles.size(), 3u);
  EXPECT_EQ(styles[1], "yyyy-MM-dd HH:mm:ss");
  store().setInteger(1, "AppLanguage");
  app->rebuildTimeFramStyles();
  styles = app->timeFramStyles.get();
  ASSERT_EQ(styles.size(), 5u);
  EXPECT_EQ(styles[1], "yyyy年MM月dd日 HH时mm分ss秒");
}

TEST_F(SharedStateTest, OutputPathsAndListPath) {
  AppDelegate* app = launch();
  const std::string folder = testenv::home() + "/Videos/Screentake";
  fs::remove_all(folder);
  const std::string video = AppDelegate::createoutputPath(true);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(fs::path(video).parent_path(), folder);
  EXPECT_EQ(fs::path(video).extension(), ".mp4");
  EXPECT_EQ(fs::path(video).stem().string().size(), std::string("20260105_090307").size());

  // A second recording within the same second gets its own name. The name's stamp is the clock's second: where
  // it turned between the two calls (a slow run), the pair is made again.
  std::string first = video, again;
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::ofstream(first) << "x";
    again = AppDelegate::createoutputPath(true);
    if (fs::path(again).stem().string().starts_with(fs::path(first).stem().string() + "_")) break;
    first = again;
  }
  EXPECT_NE(again, first);
  EXPECT_EQ(fs::path(again).stem().string(), fs::path(first).stem().string() + "_1");

  app->audioExtensionTitle = [] { return std::string(".wav"); };
  EXPECT_EQ(fs::path(AppDelegate::createoutputPath(false)).extension(), ".wav");
  app->audioExtensionTitle = nullptr;

  const std::string list = AppDelegate::plistPath();
  EXPECT_EQ(list, testenv::home() + "/.cache/io.screentake.Screentake/filelist.plist");
  EXPECT_EQ(fs::file_size(list), 0u);
  std::ofstream(list) << "keep";
  AppDelegate::plistPath();
  EXPECT_EQ(fs::file_size(list), 4u);

  ::setenv("TZ", "UTC", 1);
  EXPECT_EQ(AppDelegate::dateToString(1767603787), "2026/01/05 09:03:07");
}

TEST_F(SharedStateTest, TextWatermarkAttributes) {
  store().setInteger(1, "IsFirstRun");
  store().setObject(PlistValue(PlistArray{PlistValue(0.2), PlistValue(0.4), PlistValue(0.6)}), "Watermark_color");
  store().setString("DejaVu Sans", "Watermark_fontName");
  store().setDouble(13.7, "Watermark_pointSize");
  AppDelegate* app = launch();
  const QColor c = app->textWatermarkColor.get();
  EXPECT_NEAR(c.redF(), 0.2, 1e-3);
  EXPECT_NEAR(c.greenF(), 0.4, 1e-3);
  EXPECT_NEAR(c.blueF(), 0.6, 1e-3);
  EXPECT_EQ(c.alphaF(), 1.0);
  EXPECT_EQ(app->textWatermarkFont.get().family().toStdString(), "DejaVu Sans");
  EXPECT_EQ(app->textWatermarkFont.get().pixelSize(), 13);

  store().setString("No Such Font Family", "Watermark_fontName");
  store().removeObjectForKey("Watermark_color");
  app = launch();
  EXPECT_EQ(app->textWatermarkFont.get().pixelSize(), 20);
  EXPECT_EQ(app->textWatermarkColor.get(), QColor::fromRgbF(0, 0, 0, 1));
}

TEST_F(SharedStateTest, QuitDestroysTheAggregatesAndGivesBackTheDefaults) {
  fake_.defaultInput = 2;
  fake_.defaultOutput = 4;
  AppDelegate* app = launch();
  QVRecordManager* recorder = app->recordManager();
  recorder->loadLXInputDevice();
  recorder->loadLXOutPutDevice();
  recorder->switchRecordType(QVRecordAudioTypeBoth);
  recorder->captrueScreenInputEnable(true);
  recorder->waitForDefaultSwitches();
  ASSERT_NE(fake_.defaultInput, 2u);
  app->quitSequence();
  ASSERT_TRUE(recorder->captureScreenOutput);
  EXPECT_EQ(recorder->captureScreenOutput->sampleBufferDelegate(), nullptr) << "screen capture still delivering";
  for (const auto& d : fake_.table) {
    EXPECT_NE(d.name, "LX-InputDevice");
    EXPECT_NE(d.name, "LX-OutputDevice");
  }
  EXPECT_EQ(fake_.defaultInput, 2u);
  EXPECT_EQ(fake_.defaultOutput, 4u);
  // Without aggregates the quit still goes through.
  app->quitSequence();
}

TEST_F(SharedStateTest, WrongTypedValuesAreLoggedOnceAndTheirDefaultsUsed) {
  // As a hand-edited store has them: each read as 0 / NO / empty would change what the user gets.
  store().setInteger(1, "IsFirstRun");
  store().setString("mp4", "VideoTypeIndex");
  store().setObject(PlistValue(foundation::PlistDict{{"n", 5}}), "FpsItemIndex");
  store().setObject(PlistValue(PlistArray{PlistValue(true)}), "IsShowMouse");
  store().setString("ten", "AutoStop_Time");
  store().setString("Ctrl+1", "EventStartOrStop");  // the code; its text is right
  store().setString("⌘ 1", "EventStartOrStopChar");
  store().setInteger(19, "EventResumeOrPause");
  store().setInteger(2, "EventResumeOrPauseChar");   // the text
  store().setString("2", "AudioTypeIndex");         // a number as text reads as the number
  store().setString("YES", "IsShowReverseTime");
  AppDelegate* app;
  {
    testenv::LogLines log;
    app = launch();
    EXPECT_EQ(log.count("settings value \""), 6) << ::testing::PrintToString(log.lines());
    for (const char* key : {"VideoTypeIndex", "FpsItemIndex", "IsShowMouse", "AutoStop_Time", "EventStartOrStop",
                            "EventResumeOrPauseChar"})
      EXPECT_EQ(log.count(std::string("settings value \"") + key + "\""), 1) << key;
    EXPECT_TRUE(log.contains("\"EventStartOrStop\" is a string, not an integer; the hot key is set back to its default ⌘ 1"));
  }
  EXPECT_EQ(app->videoTypes.at(app->videoTypeBoxIndex), ".mp4");
  EXPECT_EQ(app->fpsItemIndex, 3);
  EXPECT_TRUE(app->isShowMouse);
  EXPECT_EQ(app->recordEndTimeDuration, 600);
  EXPECT_EQ(app->audioExtensionIndex, 2);
  EXPECT_TRUE(app->isShowReverseTime);
  EXPECT_EQ(store().objectForKey("VideoTypeIndex"), PlistValue(1));
  EXPECT_FALSE(store().hasKey("AutoStop_Time"));
  EXPECT_EQ(store().stringForKey("AudioTypeIndex"), "2") << "a value that reads right is left as it is";

  // The hot keys answer their default keys.
  ui::Event press;
  press.type = ui::EventType::KeyDown;
  press.modifierFlags = ui::ModifierFlag::Command;
  press.keyCode = 18;
  EXPECT_EQ(AppDelegate::matchingHotKey(press), "EventStartOrStop");
  press.keyCode = 19;
  EXPECT_EQ(AppDelegate::matchingHotKey(press), "EventResumeOrPause");
  EXPECT_EQ(store().stringForKey("EventResumeOrPauseChar"), "⌘ 2");

  // Mended once: the next launch has nothing to say.
  testenv::LogLines again;
  launch();
  EXPECT_EQ(again.count("settings value \""), 0);
}

TEST_F(SharedStateTest, StoreNestedTooDeepIsMovedAsideAndTheAppStarts) {
  const std::string path = store().path();
  const std::string xml = foundation::plistToXml(PlistValue(foundation::PlistDict{{"IsFirstRun", 1}}));
  std::string deep;
  for (int i = 0; i < 30000; ++i) deep += "<array>";
  for (int i = 0; i < 30000; ++i) deep += "</array>";
  const std::string text = xml.substr(0, xml.find("</dict>")) + "<key>Deep</key>" + deep + "</dict></plist>\n";
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  testenv::LogLines log;
  AppDelegate* app = launch();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(log.count("settings store"), 1);
  EXPECT_TRUE(log.contains("moved aside"));
  EXPECT_EQ(app->videoTypes.at(app->videoTypeBoxIndex), ".mp4") << "a first launch's settings";
  EXPECT_EQ(store().integerForKey("EventStartOrStop"), 18);
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
    if (e.path().filename().string().rfind("defaults.plist.corrupt-", 0) == 0) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(fs::file_size(aside[0]), text.size()) << "the user's file is kept";

  // Nesting a few hundred deep still reads.
  std::string fine;
  for (int i = 0; i < 300; ++i) fine += "<array>";
  for (int i = 0; i < 300; ++i) fine += "</array>";
  EXPECT_EQ(foundation::plistFromXml(xml.substr(0, xml.find("</dict>")) + "<key>Deep</key>" + fine +
                                     "</dict></plist>\n")
                .toDict()
                .count("Deep"),
            1u);
}
