// The record control on the shared state and a stand-in for the main window's controls: starts and stops,
// the recordings list, progress and automatic stops, sound source, start menu and openers, permissions,
// the recorder's hooks and the quit paths. Recordings here have no sound server: their files are checked
// by the end-to-end test on the test display.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "RecordControlSupport.h"
#include "engine/EncodeManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Workspace.h"
#include "state/LanguageManager.h"
#include "state/OnceOnlyRules.h"
#include "state/CapturePermissions.h"
#include "state/FileListStore.h"
#include "support/FakeAudioHardware.h"
#include "support/TestEnv.h"
#include "support/TestPatternCamera.h"

namespace fs = std::filesystem;
using foundation::PlistArray;
using foundation::PlistDict;
using foundation::PlistValue;
using foundation::UserDefaults;
using namespace rctest;

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<array>";
  for (int i = 0; i < depth; ++i) s += "</array>";
  return s;
}
void writeAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> asideFiles(const std::string& list) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(fs::path(list).parent_path()))
    if (e.path().filename().string().rfind("filelist.plist.corrupt-", 0) == 0) out.push_back(e.path().string());
  return out;
}

class RecordControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "screentake-test";
    static char* argv[] = {name, nullptr};
    static ui::Application* app = new ui::Application(argc, argv, "Screentake");
    (void)app;
  }
  void SetUp() override {
    fake_.table = {FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone"),
                   FakeAudioHardware::loopback(3), FakeAudioHardware::output(4, "Built-in Output", "BuiltinOutput")};
    fs::remove_all(testenv::home() + "/.config");
    fs::remove_all(testenv::home() + "/.cache");
    fs::remove_all(testenv::home() + "/Videos");
    UserDefaults::resetStandard();
    AppDelegate::resetSharedInstanceForTesting();
    CapturePermissions::shared() = CapturePermissions{};
    installDialogDoubles(openings_);
    exits_.clear();
    AppDelegate::exitProcess = [this](int status) { exits_.push_back(status); };
    ui::Application::shared()->setDelegate(&main_);
    shared_ = AppDelegate::sharedInstance();
    recorder_ = shared_->recordManager();
    recorder_->env.screens = [] { return std::vector<ScreenDescription>{{1, {0, 0, 1920, 1080}, 1}}; };
  }
  void TearDown() override {
    if (recorder_->status != QVRecordStatusStopped) recorder_->stopRecording();
    testenv::runMainLoop(0.05);
    QVRecordManager::regionControllerFactory = nullptr;
    ui::Application::shared()->setDelegate(nullptr);
    removeDialogDoubles();
    AppDelegate::resetSharedInstanceForTesting();
    CapturePermissions::shared() = CapturePermissions{};
    UserDefaults::resetStandard();
  }

  // A camera recording started from the record button (the test-pattern camera; sound needs a server).
  void startCamera() {
    recorder_->recordVideoType = QVRecordVideoTypeCamera;
    recorder_->recordAudioType = QVRecordAudioTypeNone;
    recorder_->selectedVideoDevice = testenv::TestPatternCamera::device();
    EncodeManager* encoder = recorder_->encodeManager();
    encoder->imageSize = {640, 480};
    encoder->fps = 25;
    encoder->videoBitrate = 3000;
    main_.recordScreenClicked();
    ASSERT_EQ(recorder_->status, QVRecordStatusRecording);
  }

  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
  std::shared_ptr<testenv::TestPatternCamera> camera_ = std::make_shared<testenv::TestPatternCamera>(640, 480, 25);
  testenv::ScopedCamera listed_{camera_};
  AppDelegate main_;
  Controls controls_{&main_};
  Openings openings_;
  std::vector<int> exits_;
  AppDelegate* shared_ = nullptr;
  QVRecordManager* recorder_ = nullptr;
};

}  // namespace

TEST_F(RecordControlTest, ListFileStartsFromWhatIsThere) {
  const std::string list = AppDelegate::plistPath();
  const std::string older = foundation::plistToXml(PlistValue(PlistArray{
      PlistValue(PlistDict{{"path", "/v/b.mp4"}, {"name", "b.mp4"}}),
      PlistValue(PlistDict{{"path", "/v/a.mp4"}, {"name", "a.mp4"}})}));
  const struct {
    const char* name;
    std::string content;  // none: no file
    size_t entries;
    bool movedAside;
  } cases[] = {
      {"zero bytes", "", 1, false},
      {"blank", "\n  \n", 1, false},
      {"two entries", older, 3, false},
      {"corrupt", older.substr(0, older.size() / 2), 1, true},
      {"not an array", foundation::plistToXml(PlistValue(PlistDict{{"path", "/v/x.mp4"}})), 1, true},
      // Too deep to read without overflowing the stack.
      {"30,000 arrays deep", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>" + nested(30000) + "</array></plist>", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& f : asideFiles(list)) fs::remove(f);
    writeAll(list, c.content);
    LogLines log;
    FileListEntry e;
    e.path = "/v/new.mp4";
    e.name = "new.mp4";
    e.size = 20000001;
    e.duration = 3.5;
    ASSERT_TRUE(FileListStore::addEntry(e));
    FileListStore::flush();  // a long file is read and written by the list's own thread
    const PlistArray got = listEntries();
    ASSERT_EQ(got.size(), c.entries);
    const PlistDict& top = got[0].toDict();
    EXPECT_EQ(top.at("path").toString(), "/v/new.mp4");
    EXPECT_EQ(top.at("size").type(), PlistValue::Type::Real);
    EXPECT_EQ(top.at("size").toDouble(), 20000001.0) << "kept whole, not as a 32-bit float";
    EXPECT_EQ(top.at("duration").toDouble(), 3.5);
    const auto aside = asideFiles(list);
    ASSERT_EQ(aside.size(), c.movedAside ? 1u : 0u);
    if (c.movedAside) {
      EXPECT_EQ(readAll(aside[0]), c.content) << "the user's list is kept as it was";
      EXPECT_TRUE(log.contains("moved aside to " + aside[0]));
    }
    if (c.entries == 3) {
      EXPECT_EQ(got[2].toDict().at("name").toString(), "a.mp4");
    }
  }
  LogLines log;
  EXPECT_FALSE(FileListStore::addEntry(FileListEntry{}, "/proc/no-such-folder/filelist.plist"));
  EXPECT_TRUE(log.contains("存储数据失败"));
}

TEST_F(RecordControlTest, CameraRecordingStartsStopsAndIsListedWithItsFinalFigures) {
  writeAll(AppDelegate::plistPath(), "");
  shared_->finshpopIndex = 1;
  startCamera();
  ui::Button* tagged = dynamic_cast<ui::Button*>(main_.captrueInputView->viewWithTag(40));
  EXPECT_EQ(imageOf(main_.recordBtn), "btnStopRecord_Normal");
  EXPECT_EQ(imageOf(main_.captureRecordStopBtn), "btnStopRecord_Normal");
  EXPECT_TRUE(tagged->isHidden());
  EXPECT_FALSE(main_.captrueRecordView->isHidden());
  // The camera panel's record strip stands for the recording panel's pause button and time strip.
  EXPECT_TRUE(main_.pauseOrReume->isHidden());
  EXPECT_TRUE(main_.recordingTimeBgView->isHidden());
  EXPECT_FALSE(main_.captruesBox->isEnabled());
  EXPECT_FALSE(main_.backhomeBtn->isEnabled());
  EXPECT_TRUE(main_.framIm->superview()->isHidden());
  EXPECT_EQ(main_.captrueIm->superview()->frame(), ui::Rect(316, -5, 100, 90));
  const std::string path = shared_->outputPath.get();

  main_.pauseOrResumeAction();
  EXPECT_EQ(recorder_->status, QVRecordStatusPaused);
  EXPECT_EQ(imageOf(main_.pauseOrReume), "btnContinueRecord_Normal");
  EXPECT_EQ(imageOf(main_.resumeAudioBtn), "btnContinueRecord_Normal");
  main_.pauseOrResumeAction();
  EXPECT_EQ(recorder_->status, QVRecordStatusResumed);
  EXPECT_EQ(imageOf(main_.pauseOrReume), "btnPauseRecord_Normal");
  testenv::runMainLoop(1.2);

  main_.recordScreenClicked();
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
  for (ui::Button* b : {static_cast<ui::Button*>(main_.recordBtn), static_cast<ui::Button*>(main_.captureRecordStopBtn), tagged})
    EXPECT_EQ(imageOf(b), "btnStartRecrord_Normal");
  EXPECT_FALSE(tagged->isHidden());
  EXPECT_TRUE(main_.captrueRecordView->isHidden());
  EXPECT_TRUE(main_.pauseOrReume->isHidden());
  EXPECT_TRUE(main_.captruesBox->isEnabled());
  EXPECT_TRUE(main_.backhomeBtn->isEnabled());
  EXPECT_FALSE(main_.framIm->superview()->isHidden());
  EXPECT_EQ(main_.captrueIm->superview()->frame(), ui::Rect(272, 0, 100, 90));
  EXPECT_EQ(main_.captrueRecordTimeLabel->stringValue(), "00:00:00");
  EXPECT_EQ(main_.captrueFilesizeLabel->stringValue().rfind("0.00 MB / ", 0), 0u);
  EXPECT_EQ(ui::Application::shared()->badgeLabel(), "");
  EXPECT_EQ(openings_.fileListReloads, 1) << "the recordings list opens after the stop";

  const PlistArray list = listEntries();
  ASSERT_EQ(list.size(), 1u);
  const PlistDict& e = list[0].toDict();
  EXPECT_EQ(e.at("path").toString(), path);
  EXPECT_EQ(e.at("name").toString(), fs::path(path).filename().string());
  EXPECT_EQ(e.at("isVideo").toInteger(), 1);
  EXPECT_EQ(e.count("isImage"), 0u);
  EXPECT_EQ(e.at("duration").type(), PlistValue::Type::Real);
  EXPECT_GT(e.at("duration").toDouble(), 0.5) << "stopped within its second second: the final duration, not 0";
  std::error_code ec;
  const auto onDisk = fs::file_size(path, ec);
  ASSERT_FALSE(ec) << "the file was written";
  EXPECT_EQ(e.at("size").toDouble(), static_cast<double>(onDisk)) << "the size of the finished file";
  EXPECT_EQ(e.at("date").toString().size(), std::string("2026/01/05 09:03:07").size());

  // A second recording goes on top.
  startCamera();
  const std::string second = shared_->outputPath.get();
  EXPECT_NE(second, path);
  main_.recordScreenClicked();
  ASSERT_EQ(listEntries().size(), 2u);
  EXPECT_EQ(listEntries()[0].toDict().at("path").toString(), second);
}

TEST_F(RecordControlTest, StartsThatGoNoFurther) {
  Alerts alerts;
  // No camera: the alert, nothing recorded.
  recorder_->recordVideoType = QVRecordVideoTypeCamera;
  recorder_->selectedVideoDevice.reset();
  main_.recordScreenClicked();
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
  // A recordings folder that cannot be written: the recorder refuses, the user is told, nothing is listed.
  recorder_->selectedVideoDevice = testenv::TestPatternCamera::device();
  recorder_->encodeManager()->imageSize = {640, 480};
  const char* videos = std::getenv("XDG_VIDEOS_DIR");
  const std::string saved = videos ? videos : "";
  ::setenv("XDG_VIDEOS_DIR", "/proc/no-such-folder", 1);
  main_.recordScreenClicked();
  ::setenv("XDG_VIDEOS_DIR", saved.c_str(), 1);
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
  EXPECT_EQ(imageOf(main_.recordBtn), "");
  EXPECT_TRUE(listEntries().empty());
  EXPECT_EQ(alerts.shown(), (std::vector<std::string>{
                                LanguageManager::localizedStringForKey("Alert_Camera_Message"),
                                LanguageManager::localizedStringForKey("Alert_RecordStart_Message")}));
}

TEST_F(RecordControlTest, ProgressLabelsOncePerSecondAndNoneAfterTheStop) {
  EXPECT_EQ(AppDelegate::timeText(3725), "01:02:05");
  EXPECT_EQ(AppDelegate::timeText(360000), "100:00:00");
  EXPECT_EQ(shared_->sizeText(1234567).rfind("1.23 MB / ", 0), 0u);

  startCamera();
  // Paused: the camera's own reports stop, so the test's are the only ones.
  main_.pauseOrResumeAction();
  testenv::runMainLoop(0.1);
  shared_->recordProgressNum = 0;
  shared_->recordScreenTimeDuration(-5);
  shared_->recordScreenTimeDuration(0);
  testenv::runMainLoop(0.05);
  EXPECT_EQ(shared_->fileDuration, 0);
  EXPECT_EQ(main_.recordCurrentTimelabel->stringValue(), "");

  // The same second reported from two queues at once: one refresh, the labels and the badge.
  std::thread other([&] { shared_->recordScreenTimeDuration(3725); });
  shared_->recordScreenTimeDuration(3725);
  other.join();
  EXPECT_EQ(shared_->recordProgressNum, 3725);
  testenv::runMainLoop(0.05);
  EXPECT_EQ(main_.recordCurrentTimelabel->stringValue(), "01:02:05");
  EXPECT_EQ(main_.captrueRecordTimeLabel->stringValue(), "01:02:05");
  EXPECT_EQ(ui::Application::shared()->badgeLabel(), "01:02:05");
  EXPECT_EQ(main_.captrueFilesizeLabel->stringValue().find(" MB / "), 4u);

  // A refresh queued just before the stop does not bring the old time back.
  shared_->recordScreenTimeDuration(3726);
  main_.recordScreenClicked();
  testenv::runMainLoop(0.05);
  EXPECT_EQ(main_.recordCurrentTimelabel->stringValue(), "00:00:00");
  EXPECT_EQ(ui::Application::shared()->badgeLabel(), "");
}

TEST_F(RecordControlTest, AutomaticStops) {
  UserDefaults& d = UserDefaults::standard();
  struct Case {
    const char* name;
    std::function<void()> arm;  // after the start
    int32_t seconds;
    bool stops;
  };
  const Case cases[] = {
      {"timed stop from the start menu, past its time",
       [&] {
         shared_->autoStop_withTime = true;
         shared_->autoStop_Duration = 600;
         shared_->autoStop_StartTime = AppDelegate::getNowTimeTimestamp() - 601;
       },
       1, true},
      {"timed stop, gate off",
       [&] {
         shared_->autoStop_withTime = false;
         shared_->autoStop_Duration = 600;
         shared_->autoStop_StartTime = AppDelegate::getNowTimeTimestamp() - 601;
       },
       1, false},
      {"time limit reached", [&] { shared_->recordEndTimeDuration = 60; }, 60, true},
      {"time limit not reached", [&] { shared_->recordEndTimeDuration = 60; }, 59, false},
      {"duration dialog's limit with no auto-stop armed",
       [&] {
         shared_->isAutoStop = false;
         shared_->endTimeType = 1;
         shared_->recordEndTimeDuration = 60;
       },
       60, true},
      {"duration dialog's no limit",
       [&] {
         shared_->isAutoStop = false;
         shared_->endTimeType = 0;
         shared_->recordEndTimeDuration = 60;
       },
       60, false},
      {"size limit of 0",
       [&] {
         shared_->isRecordEndSizeType = true;
         shared_->recordEndFileSize = 0;
       },
       5, false},
      {"size limit reached",
       [&] {
         shared_->isRecordEndSizeType = true;
         shared_->recordEndFileSize = 0.000001;
       },
       1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    d.setInteger(1, "IsAutoStop");
    shared_->isRecordEndSizeType = false;
    shared_->everyTime = false;
    startCamera();
    c.arm();
    testenv::runMainLoop(0.3);  // the first frames: the size limit has bytes to compare
    main_.pauseOrResumeAction();
    testenv::runMainLoop(0.1);
    const size_t before = listEntries().size();
    shared_->recordScreenTimeDuration(c.seconds);
    testenv::runMainLoop(0.05);
    EXPECT_EQ(recorder_->status == QVRecordStatusStopped, c.stops);
    EXPECT_EQ(listEntries().size(), before + (c.stops ? 1 : 0));
    if (c.stops && std::string(c.name).find("limit") != std::string::npos && shared_->endTimeType == 0) {
      EXPECT_FALSE(shared_->autoStop_withTime) << "the rule held for one recording";
    }
    if (!c.stops) main_.recordScreenClicked();
    // Only once: a late report of the same recording changes nothing.
    shared_->recordScreenTimeDuration(c.seconds + 1);
    testenv::runMainLoop(0.05);
    EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
    shared_->autoStop_Duration = 0;
    shared_->endTimeType = 0;
  }
}

TEST_F(RecordControlTest, StopResetsOnceOnlyChoicesAndQuitsWhenAsked) {
  UserDefaults& d = UserDefaults::standard();
  d.setInteger(1, "IsAutoStop");
  d.setInteger(1, "SplitType");
  shared_->isAutoStopOnce = true;
  shared_->isAutoSplitOnce = true;
  shared_->everyTime = false;
  shared_->finshpopIndex = 2;
  startCamera();
  EXPECT_TRUE(shared_->isAutoStop);
  main_.recordScreenClicked();
  EXPECT_EQ(d.integerForKey("IsAutoStop"), 0);
  EXPECT_FALSE(shared_->isAutoStop);
  EXPECT_EQ(d.integerForKey("SplitType"), 0);
  EXPECT_FALSE(shared_->isAutoStopOnce) << "the once-only rules end with the recording they applied to";
  EXPECT_FALSE(shared_->isAutoSplitOnce);
  EXPECT_EQ(openings_.fileListReloads, 1) << "the list opens, then the application quits";
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_EQ(listEntries().size(), 1u);

  // everyTime NO: the quit choice held for that recording only.
  shared_->finshpopIndex = 2;
  startCamera();
  exits_.clear();
  shared_->finshpopIndex = 3;  // neither 2 nor 1: back to 1 after the stop
  main_.recordScreenClicked();
  EXPECT_TRUE(exits_.empty());
  EXPECT_EQ(shared_->finshpopIndex, 1);

  // A once-only split chosen during a recording holds for the next one; an every-time split set later is
  // not cleared by a stale once-only flag.
  startCamera();
  d.setInteger(1, "SplitType");
  shared_->isAutoSplitOnce = true;
  OnceOnlyRules::isAutoSplitOnceDeferred() = true;
  main_.recordScreenClicked();
  EXPECT_EQ(d.integerForKey("SplitType"), 1);
  EXPECT_TRUE(shared_->isAutoSplitOnce);
  startCamera();
  main_.recordScreenClicked();
  EXPECT_EQ(d.integerForKey("SplitType"), 0);
  d.setInteger(2, "SplitType");
  startCamera();
  main_.recordScreenClicked();
  EXPECT_EQ(d.integerForKey("SplitType"), 2);
}

TEST_F(RecordControlTest, QuitFinishesAndListsTheRecordingThroughEitherPath) {
  const struct {
    const char* name;
    std::function<void()> quit;
  } paths[] = {
      {"the platform's quit, at the main-window instance", [&] { main_.applicationWillTerminate(*ui::Application::shared()); }},
      {"the last window's close, at the shared state", [&] { shared_->applicationShouldTerminateAfterLastWindowClosed(); }},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.name);
    exits_.clear();
    const size_t before = listEntries().size();
    const int reloads = openings_.fileListReloads;
    startCamera();
    const std::string path = shared_->outputPath.get();
    // The camera window open (the camera command), whichever object the quit reaches.
    main_.captrueItemBox->selectItemAtIndex(2);
    main_.OnorOffCaptrueCamera();
    ASSERT_EQ(main_.captrueItemBox->indexOfSelectedItem(), 1);
    ASSERT_NE(shared_->captrueVideoInputImageVC, nullptr);
    p.quit();
    EXPECT_EQ(shared_->captrueVideoInputImageVC, nullptr) << "the camera window is closed";
    EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
    EXPECT_EQ(exits_, std::vector<int>{0});
    ASSERT_EQ(listEntries().size(), before + 1);
    EXPECT_EQ(listEntries()[0].toDict().at("path").toString(), path);
    EXPECT_TRUE(fs::file_size(path) > 0);
    EXPECT_EQ(openings_.fileListReloads, reloads) << "the quit opens no list";
    EXPECT_EQ(imageOf(main_.recordBtn), "btnStartRecrord_Normal");
    testenv::runMainLoop(0.05);
  }
  // The command again after the window was closed turns the camera on again, then off.
  main_.OnorOffCaptrueCamera();
  EXPECT_EQ(main_.captrueItemBox->indexOfSelectedItem(), 2);
  EXPECT_EQ(main_.captrueItemBox->shownTitle(), LanguageManager::localizedStringForKey("Main_Off"));
}

TEST_F(RecordControlTest, MicrophoneThatGoesAwayStopsTheRecordingThroughTheRecorder) {
  Alerts alerts;
  startCamera();
  recorder_->recordAudioType = QVRecordAudioTypeMicrophone;
  main_.audioItemBox->selectItemAtIndex(2);
  std::erase_if(fake_.table, [](const audio::DeviceInfo& d) { return d.name == "Built-in Microphone"; });
  recorder_->deviceWatchTick();
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
  EXPECT_EQ(listEntries().size(), 1u);
  EXPECT_EQ(alerts.shown(), std::vector<std::string>{LanguageManager::localizedStringForKey("Alert_Mic_Message")});
  EXPECT_EQ(main_.audioItemBox->indexOfSelectedItem(), 1);
  EXPECT_EQ(main_.onlyAudio_AudioTypePopBtn->indexOfSelectedItem(), 1);
  EXPECT_EQ(main_.selectAudioTitleBoxLabel->stringValue(), "System Sound");
  EXPECT_EQ(recorder_->recordAudioType, QVRecordAudioTypeSystem);
  EXPECT_TRUE(main_.timeSetsBtn->isEnabled()) << "the recorder's stop enables the duration button";
}

TEST_F(RecordControlTest, SoundSourceChoice) {
  Alerts alerts;
  UserDefaults& d = UserDefaults::standard();
  const struct {
    const char* name;
    std::vector<audio::DeviceInfo> inputs;
    int index;          // in audioItemBox
    long stored;        // -1: the choice is refused and nothing changes
  } cases[] = {
      {"system sound", {}, 1, 0},
      {"microphone beside the loop-back device", {FakeAudioHardware::input(2, "Built-in Microphone", "m")}, 2, 1},
      {"only the loop-back device", {}, 2, -1},
      {"a USB microphone, found by its name's end", {FakeAudioHardware::input(7, "USB Microphone", "u")}, 3, 2},
      {"a name beginning with macbook", {FakeAudioHardware::input(8, "MacBook Pro Mic", "b")}, 2, 1},
      {"no sound", {}, 4, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.table = c.inputs;
    fake_.table.push_back(FakeAudioHardware::loopback(3));
    fake_.table.push_back(FakeAudioHardware::output(4, "Built-in Output", "o"));
    recorder_->recordAudioType = QVRecordAudioTypeBoth;
    d.setInteger(9, "RecordAudioType");
    main_.audioItemBox->selectItemAtIndex(1);
    main_.audioItemBox->setTitle("System Sound");
    main_.selectAudioTitleBoxLabel->setStringValue("before");
    const size_t alertsBefore = alerts.shown().size();
    main_.onlyAudio_AudioTypePopBtn->selectItemAtIndex(c.index);
    main_.audioChangeAction(main_.onlyAudio_AudioTypePopBtn);
    if (c.stored < 0) {
      EXPECT_EQ(alerts.shown().size(), alertsBefore + 1);
      EXPECT_EQ(recorder_->recordAudioType, QVRecordAudioTypeBoth);
      EXPECT_EQ(d.integerForKey("RecordAudioType"), 9);
      EXPECT_EQ(main_.audioItemBox->indexOfSelectedItem(), 1);
      EXPECT_EQ(main_.selectAudioTitleBoxLabel->stringValue(), "before");
      continue;
    }
    EXPECT_EQ(alerts.shown().size(), alertsBefore);
    EXPECT_EQ(recorder_->recordAudioType, static_cast<unsigned long>(c.stored));
    EXPECT_EQ(d.integerForKey("RecordAudioType"), c.stored);
    EXPECT_EQ(main_.audioItemBox->indexOfSelectedItem(), c.index);
    const std::string title = main_.onlyAudio_AudioTypePopBtn->itemTitleAtIndex(c.index);
    EXPECT_EQ(main_.audioItemBox->shownTitle(), title);
    EXPECT_EQ(main_.selectAudioTitleBoxLabel->stringValue(), title);
    EXPECT_EQ(main_.onlyAudio_AudioTypeTitle->stringValue(), title);
    EXPECT_EQ(imageOf(main_.audioIm), c.stored == 3 ? "btnNotRecordAudio_Normal" : "btnMainRec_Audio_Normal");
    if (c.stored == 3) {
      EXPECT_EQ(main_.progressView->progress(), 0);
    }
  }

  // The camera panel's switches: the pair decides, whichever was changed; the recording panel keeps its choice.
  const struct {
    int system, microphone;
    long value;
  } pairs[] = {{1, 2, 0}, {2, 1, 1}, {1, 1, 2}, {2, 2, 3}, {0, 1, 3}};
  main_.audioItemBox->selectItemAtIndex(4);
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.value);
    for (ui::PopUpButton* changed : {main_.systemAudioBox, main_.micphoneBox}) {
      main_.systemAudioBox->selectItemAtIndex(p.system);
      main_.micphoneBox->selectItemAtIndex(p.microphone);
      if (changed == main_.systemAudioBox)
        main_.systemAudioBoxChange(changed);
      else
        main_.micphoneBoxChange(changed);
      EXPECT_EQ(recorder_->recordAudioType, static_cast<unsigned long>(p.value));
      EXPECT_EQ(d.integerForKey("RecordAudioType"), p.value);
      EXPECT_EQ(changed->shownTitle(), changed->titleOfSelectedItem());
    }
  }
  EXPECT_EQ(main_.audioItemBox->indexOfSelectedItem(), 4);
}

TEST_F(RecordControlTest, StartMenuChoicesAndOpeners) {
  Alerts alerts;
  UserDefaults& d = UserDefaults::standard();
  ui::PopUpButton& menu = *main_.startSetsItemBox;
  menu.addItemsWithTitles({"", "Start Recording", "Take Screenshot", "Start After Countdown", "Auto Stop"});

  // Idle, screenshot into a folder that cannot be written: nothing is listed and the user is told.
  const std::string videos = std::getenv("XDG_VIDEOS_DIR");
  ::setenv("XDG_VIDEOS_DIR", "/proc/no-such-folder", 1);
  menu.selectItemAtIndex(2);
  main_.startSetsItemChangeAction(&menu);
  ::setenv("XDG_VIDEOS_DIR", videos.c_str(), 1);
  EXPECT_EQ(d.integerForKey("StartItemIndex"), 1);
  EXPECT_EQ(menu.shownTitle(), "Take Screenshot");
  ASSERT_EQ(alerts.shown().size(), 1u);
  EXPECT_EQ(alerts.shown()[0].rfind(LanguageManager::localizedStringForKey("Alert_SaveImage_Message"), 0), 0u);
  EXPECT_TRUE(listEntries().empty());

  // Countdown choices store their seconds; a title that matches none stores nothing.
  recorder_->recordVideoType = QVRecordVideoTypeArea;
  QVRecordManager::regionControllerFactory = [](QVRecordScreenWindowControllerDelegate*) {
    return std::make_unique<RegionControllerDouble>();
  };
  for (const auto& [key, seconds] : std::vector<std::pair<std::string, int>>{
           {"ID_MAINPOPMENU_RECORDTIME3", 10}, {"ID_MAINPOPMENU_RECORDTIME1", 3}, {"no such title", 3}}) {
    ui::MenuItem item(LanguageManager::localizedStringForKey(key));
    main_.countDownAction(&item);
    EXPECT_EQ(d.integerForKey("RECORDTIME_DURATION"), seconds) << key;
    EXPECT_TRUE(shared_->isShowReverseTime);
  }
  ASSERT_FALSE(RegionControllerDouble::made.empty()) << "a region selection opened";
  EXPECT_TRUE(RegionControllerDouble::made.back()->started);

  // While recording: stop later, or the auto-stop dialog (modal, hot keys off while it is up).
  startCamera();
  menu.removeAllItems();
  menu.addItemsWithTitles({"", "Stop Now", "Stop in 10 Minutes", "Stop in 20 Minutes", "Stop in 30 Minutes", "Auto Stop Settings…"});
  menu.selectItemAtIndex(3);
  main_.startSetsItemChangeAction(&menu);
  EXPECT_EQ(shared_->autoStop_Duration, 1200);
  EXPECT_NEAR(shared_->autoStop_StartTime, AppDelegate::getNowTimeTimestamp(), 2);
  EXPECT_EQ(recorder_->status, QVRecordStatusRecording);
  shared_->isCanKeyEvent = true;
  menu.selectItemAtIndex(5);
  main_.startSetsItemChangeAction(&menu);
  EXPECT_EQ(openings_.autoStopShown, 1);
  EXPECT_TRUE(openings_.hotKeysOffWhileModal);
  EXPECT_FALSE(openings_.autoStopSizeField);
  menu.selectItemAtIndex(1);
  main_.startSetsItemChangeAction(&menu);
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);

  // Openers: one settings window and one recordings window for the process, each opening again.
  main_.settingAction();
  main_.settingAction();
  EXPECT_EQ(openings_.setsMade, 1);
  EXPECT_EQ(openings_.setsMonitors, 2);
  const int reloads = openings_.fileListReloads;
  main_.enterFileListAction();
  shared_->enterFileListAction();
  EXPECT_EQ(openings_.fileListMade, 1);
  EXPECT_EQ(openings_.fileListReloads, reloads + 2);
  EXPECT_NE(main_.fileListVC, nullptr);
  main_.autoSplitSetsAction();
  EXPECT_EQ(openings_.autoSplitShown, 1);

  // The duration dialog: a custom time in its fields, placed below the centre by the main window's height.
  ui::Window mainWindow(ui::Rect(0, 0, 628, 197), ui::WindowStyleMask::Titled);
  shared_->homeMainWindow = &mainWindow;
  shared_->endTimeType = 3;
  shared_->recordEndTimeDuration = 3725;
  main_.timeSetsAction();
  ASSERT_NE(openings_.timeEnd, nullptr);
  EXPECT_EQ(openings_.timeEnd->hourTime->stringValue(), "01");
  EXPECT_EQ(openings_.timeEnd->minTime->stringValue(), "02");
  EXPECT_EQ(openings_.timeEnd->secTime->stringValue(), "05");
  const ui::Rect screen = ui::Screen::mainScreen()->frame();
  EXPECT_EQ(openings_.timeEnd->window()->frame().origin.y, (screen.height() - 160) / 2 - 197);
  EXPECT_FALSE(shared_->isCanKeyEvent);
  shared_->homeMainWindow = nullptr;
}

TEST_F(RecordControlTest, PermissionsAnsweredByTheLayer) {
  using P = CapturePermissions;
  std::vector<capture::MediaType> asked;
  std::function<void(bool)> pending;
  const struct {
    int status;
    bool answer, alertWithFlag, asks;
  } cases[] = {
      {P::Authorized, true, false, false},
      {P::Denied, false, true, false},
      {P::Restricted, false, true, false},
      {P::NotDetermined, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    for (bool flag : {true, false}) {
      Alerts alerts;
      asked.clear();
      P::shared().authorizationStatus = [&](capture::MediaType) { return c.status; };
      P::shared().requestAccess = [&](capture::MediaType t, std::function<void(bool)> done) {
        asked.push_back(t);
        pending = done;
      };
      EXPECT_EQ(main_.checkCapture(flag), c.answer);
      EXPECT_EQ(alerts.shown().size(), c.alertWithFlag && flag ? 1u : 0u);
      EXPECT_EQ(asked.size(), c.asks ? 1u : 0u);
      // The microphone check always alerts on a refusal.
      EXPECT_EQ(main_.checkCaptureAudio(), c.answer);
      EXPECT_EQ(alerts.shown().size(), (c.alertWithFlag && flag ? 1u : 0u) + (c.alertWithFlag ? 1u : 0u));
    }
  }

  // A camera start without access asks, and starts once access is granted (on the main queue).
  P::shared().authorizationStatus = [](capture::MediaType) { return P::NotDetermined; };
  recorder_->recordVideoType = QVRecordVideoTypeCamera;
  recorder_->selectedVideoDevice = testenv::TestPatternCamera::device();
  recorder_->encodeManager()->imageSize = {640, 480};
  main_.recordScreenClicked();
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
  ASSERT_TRUE(pending);
  std::thread([done = pending] { done(true); }).join();  // the camera check's own request
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
  ASSERT_TRUE(pending);
  std::thread([done = pending] { done(true); }).join();  // openSetting's request
  testenv::runMainLoop(0.1);
  EXPECT_EQ(recorder_->status, QVRecordStatusRecording);
  main_.recordScreenClicked();

  // Refused for good: never started.
  pending = nullptr;
  main_.recordScreenClicked();
  std::thread([done = pending] { done(false); }).join();
  testenv::runMainLoop(0.1);
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);

  // Screen recording refused: the screen input asks, the privacy settings open, nothing starts.
  std::vector<std::string> opened;
  ui::Workspace::setTestHandler([&](const std::string& verb, const std::vector<std::string>& args) {
    opened.push_back(verb + " " + (args.empty() ? "" : args[0]));
    return false;
  });
  P::shared().screenRecordingAllowed = [] { return false; };
  recorder_->recordVideoType = QVRecordVideoTypeFullScreen;
  QVRecordManager::regionControllerFactory = [](QVRecordScreenWindowControllerDelegate*) {
    return std::make_unique<RegionControllerDouble>();
  };
  main_.recordScreenClicked();
  ui::Workspace::setTestHandler(nullptr);
  EXPECT_TRUE(RegionControllerDouble::made.empty());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("Privacy_ScreenCapture"), std::string::npos);
  EXPECT_FALSE(main_.screenItempopBtn->isEnabled());

  // Camera access the recorder asks for before a selection opens (its own path): the selection follows the grant.
  P::shared().screenRecordingAllowed = [] { return true; };
  pending = nullptr;
  main_.recordScreenClicked();
  EXPECT_TRUE(RegionControllerDouble::made.empty());
  ASSERT_TRUE(pending);
  std::thread([done = pending] { done(true); }).join();
  testenv::runMainLoop(0.1);
  EXPECT_EQ(RegionControllerDouble::made.size(), 1u);
}

TEST_F(RecordControlTest, ScreenRecordingThroughTheRegionControllerAndItsStop) {
  QVRecordManager::regionControllerFactory = [](QVRecordScreenWindowControllerDelegate*) {
    return std::make_unique<RegionControllerDouble>();
  };
  recorder_->recordVideoType = QVRecordVideoTypeArea;
  recorder_->recordAudioType = QVRecordAudioTypeNone;
  main_.recordScreenClicked();
  ASSERT_EQ(RegionControllerDouble::made.size(), 1u);
  EXPECT_TRUE(RegionControllerDouble::made[0]->started);
  EXPECT_FALSE(main_.screenItempopBtn->isEnabled());
  // The region is confirmed: the controller starts the recorder as the selection does.
  const ScreenDescription screen = recorder_->env.screens().at(0);
  recorder_->setScreen(screen);
  shared_->outputPath = AppDelegate::createoutputPath(true);
  EncodeManager* encoder = recorder_->encodeManager();
  encoder->fps = 25;
  encoder->videoBitrate = 3000;
  encoder->imageSize = {640, 480};
  recorder_->setCaptureRect({100, 100, 640, 480});
  ASSERT_TRUE(recorder_->startRecording());
  RegionControllerDouble::orderedOut = 0;

  main_.recordScreenClicked();
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
  EXPECT_TRUE(recorder_->recordWindowControllerArray.empty()) << "the recorded screen's controller goes";
  EXPECT_TRUE(RegionControllerDouble::made.empty());
  EXPECT_GE(RegionControllerDouble::orderedOut, 1);
  EXPECT_TRUE(main_.screenItempopBtn->isEnabled());
  EXPECT_TRUE(main_.screenItempopBtn->superview()->isHidden()) << "one screen: no chooser";
  ASSERT_EQ(listEntries().size(), 1u);
  EXPECT_EQ(listEntries()[0].toDict().at("isVideo").toInteger(), 1);
}
