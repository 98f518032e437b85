// The record control driven through the main window's own controls on the test display and sound server:
// sound-only and camera recordings with pause, decoded; the recordings list; automatic stops; a full disk;
// screenshots; pictures of the window while recording and of the start menu open.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "MediaProbe.h"
#include "PulseProbe.h"
#include "RecordControlSupport.h"
#include "UiTest.h"
#include "engine/EncodeManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/windowserver/WindowServer.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"
#include "support/TestEnv.h"
#include "support/TestPatternCamera.h"

namespace fs = std::filesystem;
using foundation::PlistDict;
using foundation::PlistValue;
using foundation::UserDefaults;
using namespace rctest;

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Mounts made here are the test's own: they go with the process, however it ends.
const bool kPrivateMounts = [] {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// A file system of its own, `bytes` big, over the folder while it lives.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, int64_t bytes) : folder_(folder) {
    fs::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    error_ = mounted_ ? "" : std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  int64_t freeBytes() const {
    struct statvfs st {};
    return ::statvfs(folder_.c_str(), &st) == 0 ? static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize) : -1;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string error_;
};

// A tone played as system sound into "LX-OutputDevice" while it lives.
class SystemSoundTone {
 public:
  SystemSoundTone() {
    module_ = probe_.loadModule("module-sine", "sink=LX-OutputDevice frequency=1000");
    EXPECT_NE(module_, 0xFFFFFFFFu) << "no tone";
  }
  ~SystemSoundTone() {
    if (module_ != 0xFFFFFFFFu) probe_.unloadModule(module_);
  }

 private:
  testaudio::PulseProbe probe_;
  uint32_t module_ = 0xFFFFFFFFu;
};

class RecordControlEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requireX11();
    testenv::requirePulse();
    uitest::ensureApplication();
    fs::remove_all(testenv::home() + "/.cache");
    UserDefaults::resetStandard();
    AppDelegate::resetSharedInstanceForTesting();
    installDialogDoubles(openings_);
    AppDelegate::exitProcess = [this](int status) { exits_.push_back(status); };
    delegate_ = std::make_unique<AppDelegate>();
    ui::Application::shared()->setDelegate(delegate_.get());
    window_ = std::make_unique<HomeMainWindow>();
    window_->loadLayout(*delegate_);
    delegate_->setWindow(window_.get());
    window_->makeKeyAndOrderFront();
    shared_ = AppDelegate::sharedInstance();
    recorder_ = shared_->recordManager();
    shared_->finshpopIndex = 1;
    uitest::drain(100);
  }
  void TearDown() override {
    // As the application ends: aggregates destroyed, the server's defaults given back for the next test.
    if (recorder_) shared_->quitSequence();
    uitest::drain(100);
    ui::Application::shared()->setDelegate(nullptr);
    window_.reset();
    delegate_.reset();
    removeDialogDoubles();
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults::resetStandard();
  }
  AppDelegate& d() { return *delegate_; }
  void chooseSource(QVButton* button) {
    uitest::click(*button);
    uitest::drain(50);
  }
  // Runs the loop until cond holds (at most `seconds`).
  bool runUntil(const std::function<bool()>& cond, double seconds = 8) {
    const auto start = Clock::now();
    while (!cond()) {
      if (since(start) > seconds) return false;
      uitest::drain(20);
    }
    return true;
  }
  // The camera source with the test-pattern camera in its panel.
  void chooseCamera() {
    recorder_->selectedVideoDevice = testenv::TestPatternCamera::device();
    chooseSource(d().capureBtn);
    recorder_->selectedVideoDevice = testenv::TestPatternCamera::device();
    recorder_->captrueVideoInputEnable(true);
    ASSERT_TRUE(runUntil([&] { return recorder_->encodeManager()->imageSize.get().width == 640; }));
  }
  ui::Button* cameraRecordButton() { return dynamic_cast<ui::Button*>(d().captrueInputView->viewWithTag(40)); }
  PlistDict topEntry() {
    const auto list = listEntries();
    return list.empty() ? PlistDict{} : list[0].toDict();
  }

  Openings openings_;
  std::vector<int> exits_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<HomeMainWindow> window_;
  AppDelegate* shared_ = nullptr;
  QVRecordManager* recorder_ = nullptr;
};

// An entry as the recordings list expects it of a finished recording of `path`.
void expectEntry(const PlistDict& e, const std::string& path, bool isVideo, double length) {
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.at("path").toString(), path);
  EXPECT_EQ(e.at("name").toString(), fs::path(path).filename().string());
  EXPECT_EQ(e.at("isVideo").toInteger(), isVideo ? 1 : 0);
  EXPECT_EQ(e.at("duration").type(), PlistValue::Type::Real);
  EXPECT_NEAR(e.at("duration").toDouble(), length, 1.0);
  EXPECT_EQ(e.at("size").toDouble(), static_cast<double>(fs::file_size(path)));
  const std::string date = e.at("date").toString();
  ASSERT_EQ(date.size(), 19u) << date;
  EXPECT_EQ(date.substr(0, 5), AppDelegate::dateToString(AppDelegate::getNowTimeTimestamp()).substr(0, 5));
}

}  // namespace

TEST_F(RecordControlEndToEnd, SoundOnlyRecordingWithPauseFromTheWindowOnACorruptList) {
  // The user's list is damaged: it is moved aside whole and a new list begins.
  const std::string list = AppDelegate::plistPath();
  const std::string damaged = foundation::plistToXml(PlistValue(foundation::PlistArray{
                                  PlistValue(PlistDict{{"path", "/v/old.mp4"}, {"name", "old.mp4"}})}))
                                  .substr(0, 180);
  std::ofstream(list, std::ios::binary) << damaged;

  SystemSoundTone tone;
  chooseSource(d().audioBtn);
  d().onlyAudio_AudioTypePopBtn->chooseItemAtIndex(1);  // system sound
  uitest::drain(300);
  ASSERT_EQ(recorder_->recordAudioType, QVRecordAudioTypeSystem);

  const auto start = Clock::now();
  uitest::click(*d().recordBtn);
  ASSERT_EQ(recorder_->status, QVRecordStatusRecording);
  const std::string path = shared_->outputPath.get();
  EXPECT_FALSE(d().resumeAudioBtn->isHidden());
  EXPECT_TRUE(runUntil([&] { return d().audioprogressLabel->stringValue() != "00:00:00"; }, 6)) << "the time runs";
  uitest::drain(800);
  uitest::savePng(uitest::render(*window_), "screens/main-sound-recording-en.png");

  const auto paused = Clock::now();
  uitest::click(*d().resumeAudioBtn);
  EXPECT_EQ(recorder_->status, QVRecordStatusPaused);
  uitest::drain(1500);
  uitest::click(*d().resumeAudioBtn);
  const double pause = since(paused);
  EXPECT_EQ(recorder_->status, QVRecordStatusResumed);
  uitest::drain(1000);
  uitest::click(*d().recordBtn);
  const double recorded = since(start) - pause;
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);

  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  ASSERT_TRUE(info.audio());
  EXPECT_FALSE(info.video());
  // The sound arrives in blocks, a moment early or late at the start and the resume; a pause kept in would
  // add 1.5 s.
  EXPECT_LT(info.length(), recorded + 0.7) << "the pause is left out";
  EXPECT_GT(info.length(), recorded - 1.5);
  expectEntry(topEntry(), path, false, info.length());
  EXPECT_EQ(listEntries().size(), 1u);
  std::vector<std::string> aside;
  for (const auto& e : fs::directory_iterator(fs::path(list).parent_path()))
    if (e.path().filename().string().rfind("filelist.plist.corrupt-", 0) == 0) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readAll(aside[0]), damaged) << "the user's entries are kept";
  EXPECT_EQ(openings_.fileListReloads, 1);
}

TEST_F(RecordControlEndToEnd, CameraRecordingWithPauseFromTheCameraPanel) {
  auto camera = std::make_shared<testenv::TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);
  chooseCamera();
  d().systemAudioBox->chooseItemAtIndex(2);  // system sound off
  d().micphoneBox->chooseItemAtIndex(1);     // microphone on
  uitest::drain(200);
  ASSERT_EQ(recorder_->recordAudioType, QVRecordAudioTypeMicrophone);

  uitest::click(*cameraRecordButton());
  // Timed from the end of the start's own work (slow under a sanitizer) to the stop's click.
  const auto start = Clock::now();
  ASSERT_EQ(recorder_->status, QVRecordStatusRecording);
  const std::string path = shared_->outputPath.get();
  EXPECT_FALSE(d().captrueRecordView->isHidden());
  uitest::drain(2200);
  EXPECT_NE(d().captrueRecordTimeLabel->stringValue(), "00:00:00") << "the time runs";
  EXPECT_EQ(d().captrueFilesizeLabel->stringValue().find(" MB / "), 4u);
  uitest::savePng(uitest::render(*window_), "screens/main-camera-recording-en.png");

  const auto paused = Clock::now();
  uitest::click(*d().captruePauseOrResumeBtn);
  EXPECT_EQ(recorder_->status, QVRecordStatusPaused);
  uitest::drain(1500);
  uitest::click(*d().captruePauseOrResumeBtn);
  const double pause = since(paused);
  uitest::drain(1000);
  const double recorded = since(start) - pause;
  uitest::click(*d().captureRecordStopBtn);
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
  EXPECT_EQ(imageOf(cameraRecordButton()), "btnStartRecrord_Normal");
  EXPECT_FALSE(cameraRecordButton()->isHidden());

  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  ASSERT_TRUE(info.video());
  EXPECT_EQ(info.video()->width, 640);
  EXPECT_NEAR(info.video()->span, recorded, 0.5) << "the pause is left out";
  expectEntry(topEntry(), path, true, info.length());
}

TEST_F(RecordControlEndToEnd, AutomaticStopsByTimeAndBySizeThenQuit) {
  auto camera = std::make_shared<testenv::TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);
  UserDefaults::standard().setInteger(1, "IsAutoStop");
  chooseCamera();
  d().systemAudioBox->chooseItemAtIndex(2);
  d().micphoneBox->chooseItemAtIndex(2);  // no sound: the camera alone sets the pace

  // By time: 2 recorded seconds, then the list opens and the application quits as asked.
  shared_->isRecordEndSizeType = false;
  shared_->recordEndTimeDuration = 2;
  shared_->finshpopIndex = 2;
  shared_->everyTime = true;
  uitest::click(*cameraRecordButton());
  ASSERT_EQ(recorder_->status, QVRecordStatusRecording);
  std::string path = shared_->outputPath.get();
  ASSERT_TRUE(runUntil([&] { return recorder_->status == QVRecordStatusStopped; }, 15)) << "no time stop";
  mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_GE(info.length(), 1.9);
  EXPECT_LT(info.length(), 3.5);
  expectEntry(topEntry(), path, true, info.length());
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_EQ(openings_.fileListReloads, 1);

  // By size: 100 kB, with the microphone's sound (the still test pattern compresses to almost nothing).
  exits_.clear();
  d().micphoneBox->chooseItemAtIndex(1);
  shared_->finshpopIndex = 1;
  shared_->isRecordEndSizeType = true;
  shared_->recordEndFileSize = 0.1;
  uitest::click(*cameraRecordButton());
  ASSERT_EQ(recorder_->status, QVRecordStatusRecording);
  path = shared_->outputPath.get();
  ASSERT_TRUE(runUntil([&] { return recorder_->status == QVRecordStatusStopped; }, 30)) << "no size stop";
  EXPECT_GE(topEntry().at("size").toDouble(), 100000.0);
  EXPECT_EQ(topEntry().at("path").toString(), path);
  EXPECT_TRUE(exits_.empty());
}

TEST_F(RecordControlEndToEnd, FullDiskStopsTheRecordingKeepsAndListsWhatWasWritten) {
  auto camera = std::make_shared<testenv::TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);
  Alerts alerts;
  chooseCamera();
  d().systemAudioBox->chooseItemAtIndex(2);
  d().micphoneBox->chooseItemAtIndex(1);  // the microphone's sound fills the file at a steady pace
  // Writes past the limit fail with EFBIG, as writes to a full disk fail with ENOSPC.
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim = before;
  lim.rlim_cur = 96 * 1024;
  setrlimit(RLIMIT_FSIZE, &lim);
  uitest::click(*cameraRecordButton());
  const bool started = recorder_->status == QVRecordStatusRecording;
  const std::string path = shared_->outputPath.get();
  const bool stopped = runUntil([&] { return recorder_->status == QVRecordStatusStopped; }, 30);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  ASSERT_TRUE(started);
  ASSERT_TRUE(stopped) << "the recording went on after its writes failed";
  uitest::drain(100);
  EXPECT_EQ(alerts.shown(), std::vector<std::string>{LanguageManager::localizedStringForKey("Alert_DiskWrite_Message")});
  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_GT(info.length(), 0.3) << "what was written stays readable";
  EXPECT_EQ(topEntry().at("path").toString(), path);
}

// A microphone that sends nothing leaves no unreadable file and no entry behind, and the user is told.
TEST_F(RecordControlEndToEnd, ASilentMicrophoneRecordsNothingAndSaysSo) {
  Alerts alerts;
  chooseSource(d().audioBtn);
  d().onlyAudio_AudioTypePopBtn->chooseItemAtIndex(2);  // microphone
  uitest::drain(300);
  ASSERT_EQ(recorder_->recordAudioType, QVRecordAudioTypeMicrophone);
  testaudio::PulseProbe probe;
  ASSERT_TRUE(probe.suspendSource("BuiltinMicrophone", true));
  uitest::click(*d().recordBtn);
  ASSERT_EQ(recorder_->status, QVRecordStatusRecording);
  const std::string path = shared_->outputPath.get();
  uitest::drain(1500);
  uitest::click(*d().recordBtn);
  probe.suspendSource("BuiltinMicrophone", false);
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
  uitest::drain(100);
  EXPECT_FALSE(fs::exists(path)) << "a file without sound is left behind";
  EXPECT_TRUE(listEntries().empty());
  EXPECT_EQ(alerts.shown(), std::vector<std::string>{LanguageManager::localizedStringForKey("Alert_NoSound_Message")});
}

TEST_F(RecordControlEndToEnd, ScreenshotsOfTheMainDisplayAreListed) {
  chooseSource(d().fullScreenBtn);
  uitest::click(*d().screenShortBtn);
  uitest::click(*d().screenShortBtn);
  const auto list = listEntries();
  ASSERT_EQ(list.size(), 2u);
  std::set<std::string> paths;
  for (const auto& v : list) {
    const PlistDict& e = v.toDict();
    const std::string path = e.at("path").toString();
    paths.insert(path);
    EXPECT_EQ(e.at("isImage").toInteger(), 1);
    EXPECT_EQ(e.at("duration").type(), PlistValue::Type::Integer);
    EXPECT_EQ(e.at("size").toInteger(), static_cast<int64_t>(fs::file_size(path)));
    QImage png(QString::fromStdString(path), "PNG");
    EXPECT_EQ(png.size(), QSize(1920, 1080));
  }
  EXPECT_EQ(paths.size(), 2u) << "a second screenshot within the same second keeps the first";
}

TEST_F(RecordControlEndToEnd, StartMenuOpen) {
  chooseSource(d().customAreaBtn);
  // With the menu up: the window as drawn and the menu as drawn, placed where the display shows them.
  bool seen = false;
  QTimer::singleShot(400, [&] {
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* main = window_->widget();
    if (!popup || !main) return;
    seen = true;
    const QImage win = uitest::render(*window_);
    const QImage menu = popup->grab().toImage();
    const QPoint winAt = main->mapToGlobal(QPoint(0, 0));
    const QRect all = QRect(winAt, win.size()).united(popup->geometry());
    QImage picture(all.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.drawImage(winAt - all.topLeft(), win);
    p.drawImage(popup->geometry().topLeft() - all.topLeft(), menu);
    p.end();
    uitest::savePng(picture, "screens/main-startmenu-open-en.png");
    popup->close();
  });
  uitest::click(*d().startSetsBtn);
  uitest::drain(100);
  EXPECT_TRUE(seen) << "the menu opened";
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
}

TEST_F(RecordControlEndToEnd, RemovedVideosFolderEndsTheRecordingOnceAndNamesWhereItWasSaved) {
  auto camera = std::make_shared<testenv::TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);
  chooseCamera();
  d().systemAudioBox->chooseItemAtIndex(2);
  d().micphoneBox->chooseItemAtIndex(1);
  const std::string cache = testenv::home() + "/.cache/io.screentake.Screentake";
  struct Case {
    const char* name;
    bool plainFileInItsPlace;
  } cases[] = {{"folder removed", false}, {"a plain file where the folder was", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(AppDelegate::plistPath());
    Alerts alerts;
    LogLines log;
    uitest::click(*cameraRecordButton());
    ASSERT_EQ(recorder_->status, QVRecordStatusRecording);
    const std::string path = shared_->outputPath.get();
    const std::string folder = fs::path(path).parent_path().string();
    uitest::drain(1500);
    fs::remove_all(folder);
    if (c.plainFileInItsPlace) std::ofstream(folder) << "not a folder";
    ASSERT_TRUE(runUntil([&] { return recorder_->status == QVRecordStatusStopped; }, 15))
        << "the recording went on without its file";
    uitest::drain(300);
    const std::string saved =
        c.plainFileInItsPlace ? cache + "/" + fs::path(path).filename().string() : path;
    const std::string message = LanguageManager::localizedStringForKey("Alert_FolderRemoved_Message");
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(alerts.shown(), std::vector<std::string>{message + "\n" + saved});
    ASSERT_TRUE(fs::exists(saved));
    const mediaprobe::Info info = mediaprobe::probe(saved);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_GT(info.length(), 0.5) << "what was recorded is kept";
    const auto list = listEntries();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].toDict().at("path").toString(), saved);
    EXPECT_EQ(list[0].toDict().at("size").toDouble(), static_cast<double>(fs::file_size(saved)));
    EXPECT_LE(log.count("送入视频数据失败"), 1) << "a failing push is logged once";
    fs::remove_all(folder);
    fs::remove_all(cache + "/" + fs::path(path).filename().string());
  }
}

// A small disk: the recording goes on until a few seconds of what it writes are left free, and what it holds
// is kept and listed. A second try with the disk about full keeps nothing: no unreadable file, no entry,
// and the alert says so.
TEST_F(RecordControlEndToEnd, ASmallDiskIsFilledUpAndARetryOnAFullDiskSaysNothingWasKept) {
  const std::string videos = testenv::home() + "/Videos/Screentake";
  SmallDisk disk(videos, 4 << 20);
  ASSERT_TRUE(disk.mounted()) << "this test mounts a small file system (tmpfs) as the videos folder, which needs "
                                 "root (CAP_SYS_ADMIN): " << disk.error();
  // About 250 kB a second, far below the bit rate asked for (8 Mbit/s).
  auto camera = std::make_shared<testenv::TestPatternCamera>(640, 480, 30);
  camera->noiseRows = 8;
  testenv::ScopedCamera listed(camera);
  chooseCamera();
  d().systemAudioBox->chooseItemAtIndex(2);
  d().micphoneBox->chooseItemAtIndex(1);
  fs::remove(AppDelegate::plistPath());

  Alerts alerts;
  uitest::click(*cameraRecordButton());
  ASSERT_EQ(recorder_->status, QVRecordStatusRecording);
  const std::string path = shared_->outputPath.get();
  const auto start = Clock::now();
  ASSERT_TRUE(runUntil([&] { return recorder_->status == QVRecordStatusStopped; }, 90)) << "the disk never filled";
  const double recorded = since(start);
  uitest::drain(100);
  EXPECT_EQ(alerts.shown(), std::vector<std::string>{LanguageManager::localizedStringForKey("Alert_DiskWrite_Message")});
  ASSERT_TRUE(fs::exists(path));
  const double rate = static_cast<double>(fs::file_size(path)) / recorded;
  const int64_t left = disk.freeBytes();
  EXPECT_LT(static_cast<double>(left), std::max(4 * rate, 1e6))
      << "stopped with " << left << " bytes free, writing " << rate << " bytes a second";
  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_GT(info.length(), recorded - 2.5) << "what was recorded is kept";
  ASSERT_EQ(listEntries().size(), 1u);
  EXPECT_EQ(topEntry().at("path").toString(), path);

  // The retry, with the disk full but for a few blocks.
  {
    std::ofstream filler(videos + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (disk.freeBytes() > 8192 && filler.write(block.data(), block.size()).flush()) {
    }
  }
  uitest::drain(1100);  // the next second: a name of its own
  Alerts retryAlerts;
  uitest::click(*cameraRecordButton());
  const std::string retry = shared_->outputPath.get();
  ASSERT_NE(retry, path);
  ASSERT_TRUE(runUntil([&] { return recorder_->status == QVRecordStatusStopped; }, 30));
  uitest::drain(100);
  EXPECT_FALSE(fs::exists(retry)) << "a file of " << fs::file_size(retry) << " bytes, "
                                  << mediaprobe::decodeVideo(retry).frames << " frames decode";
  EXPECT_EQ(listEntries().size(), 1u) << "the retry is listed";
  EXPECT_EQ(retryAlerts.shown(),
            std::vector<std::string>{LanguageManager::localizedStringForKey("Alert_DiskWriteNothingKept_Message")});
}
