// The main window as a user drives it on the test display: clicks on its buttons and on the items of its real
// pop-up menus. While a recording runs nothing that changes what it records can be changed; refused starts,
// a lost camera and a sound-only start without sound are told; the pop-ups show no blank row and their texts
// as they stand; the pause images follow the state; pictures of each source's recording from a real start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>

#include "MediaProbe.h"
#include "RecordControlSupport.h"
#include "UiTest.h"
#include "engine/EncodeManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "selection/QVRecordScreenWindowController.h"
#include "platform/ui/Window.h"
#include "state/DialogControllers.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"
#include "support/TestEnv.h"
#include "support/TestPatternCamera.h"
#include "support/TestWindow.h"

namespace fs = std::filesystem;
using foundation::PlistDict;
using foundation::UserDefaults;
using LanguageManager::localizedStringForKey;
using testenv::xdotool;
using namespace rctest;

namespace {

using Clock = std::chrono::steady_clock;

// The text Qt shows for a menu entry's text: "&&" is "&", a lone "&" marks a mnemonic and is not shown.
std::string shownText(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out.toStdString();
}

std::vector<std::string> shownEntries(QMenu& menu) {
  std::vector<std::string> out;
  for (QAction* a : menu.actions())
    if (!a->isSeparator() && a->isVisible()) out.push_back(shownText(a->text()));
  return out;
}

class MainWindowRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requireX11();
    testenv::requirePulse();
    uitest::ensureApplication();
    selection::QVRecordScreenWindowController::install();
    fs::remove_all(testenv::home() + "/.cache");
    fs::remove_all(testenv::home() + "/.config");
    UserDefaults::resetStandard();
    UserDefaults::standard().setInteger(0, "AppLanguage");
    LanguageManager::setLanguage();
    AppDelegate::resetSharedInstanceForTesting();
    installDialogDoubles(openings_);
    AppDelegate::exitProcess = [](int) {};
    delegate_ = std::make_unique<AppDelegate>();
    ui::Application::shared()->setDelegate(delegate_.get());
    window_ = std::make_unique<HomeMainWindow>();
    window_->loadLayout(*delegate_);
    delegate_->setWindow(window_.get());
    // As the application launches: the window shown, the language pass, the tray item.
    delegate_->applicationDidFinishLaunching(*ui::Application::shared());
    shared_ = AppDelegate::sharedInstance();
    recorder_ = shared_->recordManager();
    shared_->finshpopIndex = 1;
    shared_->isShowReverseTime = false;
    ASSERT_TRUE(runUntil([&] { return window_->windowNumber() != 0 && window_->isVisible(); }));
    uitest::drain(300);
  }
  void TearDown() override {
    if (recorder_) shared_->quitSequence();
    uitest::drain(100);
    if (delegate_) {
      ui::Event::removeMonitor(delegate_->eventGlobalMonitor);
      ui::Event::removeMonitor(delegate_->eventLocalMonitor);
    }
    ui::Application::shared()->setDelegate(nullptr);
    window_.reset();
    delegate_.reset();
    removeDialogDoubles();
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults::standard().setInteger(0, "AppLanguage");
    LanguageManager::setLanguage();
    UserDefaults::resetStandard();
  }
  AppDelegate& d() { return *delegate_; }

  bool runUntil(const std::function<bool()>& cond, double seconds = 8) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!cond()) {
      if (Clock::now() > end) return false;
      uitest::drain(20);
    }
    return true;
  }
  // The middle of the part of a view its superview shows (the tiles' pop-ups reach past their boxes), on the
  // display.
  QPoint onDisplay(ui::View& v) {
    ui::Rect r = v.convertRectToView(v.bounds(), nullptr);
    if (ui::View* box = v.superview()) r = r.intersection(box->convertRectToView(box->bounds(), nullptr));
    return ui::Screen::pointToQt(window_->convertPointToScreen({r.midX(), r.midY()}));
  }
  void clickAt(QPoint p) {
    xdotool({"mousemove", std::to_string(p.x()), std::to_string(p.y())});
    uitest::drain(80);
    xdotool({"click", "1"});
  }
  // A click on the display; the loop runs until it has been handled.
  void click(ui::View& v) {
    clickAt(onDisplay(v));
    uitest::drain(250);
  }
  // Clicks the pop-up on the display; while its menu is up, `inMenu` sees it and answers whether it chose an
  // entry (else the menu is closed with Escape). False when no menu opened.
  bool withOpenMenu(ui::View& popUp, const std::function<bool(QMenu&)>& inMenu) {
    bool opened = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (opened || !menu || !menu->isVisible()) return;
      opened = true;
      poll.stop();
      if (!inMenu(*menu)) xdotool({"key", "Escape"});
    });
    poll.start();
    clickAt(onDisplay(popUp));
    runUntil([&] { return opened; }, 1.5);
    poll.stop();
    runUntil([] { return QApplication::activePopupWidget() == nullptr; }, 3);
    uitest::drain(250);
    return opened;
  }
  // Chooses the entry shown as `title` in the pop-up's real menu; false when the menu did not open.
  bool choose(ui::View& popUp, const std::string& title) {
    bool found = false;
    const bool opened = withOpenMenu(popUp, [&](QMenu& menu) {
      for (QAction* a : menu.actions()) {
        if (a->isSeparator() || shownText(a->text()) != title) continue;
        found = true;
        clickAt(menu.mapToGlobal(menu.actionGeometry(a).center()));
        return true;
      }
      return false;
    });
    EXPECT_TRUE(!opened || found) << "no entry \"" << title << "\"";
    return opened && found;
  }
  void chooseSource(QVButton* sourceButton) {
    click(*sourceButton);
    ASSERT_TRUE(runUntil([&] { return d().homeView->isHidden(); })) << "the source button took no click";
    uitest::drain(200);
  }
  void chooseCamera() {
    recorder_->selectedVideoDevice = testenv::TestPatternCamera::device();
    ASSERT_NO_FATAL_FAILURE(chooseSource(d().capureBtn));
    recorder_->selectedVideoDevice = testenv::TestPatternCamera::device();
    recorder_->captrueVideoInputEnable(true);
    ASSERT_TRUE(runUntil([&] { return recorder_->encodeManager()->imageSize.get().width == 640; }));
  }
  // The record button the source shows.
  ui::View& recordButton() {
    if (recorder_->recordVideoType == QVRecordVideoTypeCamera)
      return recorder_->status == QVRecordStatusStopped ? *d().captrueInputView->viewWithTag(40)
                                                         : static_cast<ui::View&>(*d().captureRecordStopBtn);
    return *d().recordBtn;
  }
  ui::View& pauseButton() {
    switch (recorder_->recordingVideoType.load()) {
      case QVRecordVideoTypeCamera: return *d().captruePauseOrResumeBtn;
      case QVRecordVideoTypeAudioOnly: return *d().resumeAudioBtn;
      default: return *d().pauseOrReume;
    }
  }
  void start() {
    click(recordButton());
    ASSERT_TRUE(runUntil([&] { return recorder_->status == QVRecordStatusRecording; })) << "no start";
    uitest::drain(300);
  }
  void stop() {
    click(recordButton());
    ASSERT_TRUE(runUntil([&] { return recorder_->status == QVRecordStatusStopped; })) << "no stop";
    closeRecordingsWindow();
  }
  // The stop opens the recordings window over the main window: the user closes it.
  void closeRecordingsWindow() {
    uitest::drain(200);
    if (shared_->fileListVC && shared_->fileListVC->window()) shared_->fileListVC->window()->orderOut();
    if (d().fileListVC && d().fileListVC->window()) d().fileListVC->window()->orderOut();
    uitest::drain(200);
  }
  // The controls that would change what is recorded, by name.
  std::vector<std::pair<const char*, ui::Control*>> choices() {
    return {{"source", d().chooseViewItemBox},       {"back", d().backhomeBtn},
            {"quality", d().frameItemBox},           {"frame rate", d().fpstemBox},
            {"sound", d().audioItemBox},             {"sound-only sound", d().onlyAudio_AudioTypePopBtn},
            {"format", d().audioExtensionBox},       {"camera system sound", d().systemAudioBox},
            {"camera microphone", d().micphoneBox}, {"camera", d().captruesBox}};
  }
  void expectChoicesEnabled(bool enabled) {
    for (const auto& [name, control] : choices()) EXPECT_EQ(control->isEnabled(), enabled) << name;
  }
  PlistDict topEntry() {
    const auto list = listEntries();
    return list.empty() ? PlistDict{} : list[0].toDict();
  }

  Alerts alerts_;
  Openings openings_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<HomeMainWindow> window_;
  AppDelegate* shared_ = nullptr;
  QVRecordManager* recorder_ = nullptr;
};

}  // namespace

TEST_F(MainWindowRecording, NothingThatChangesWhatIsRecordedCanBeChangedWhileItRuns) {
  auto camera = std::make_shared<testenv::TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);

  // Sound only: choosing "Camera" in the source pop-up or going back leaves the sound recording as it is.
  ASSERT_NO_FATAL_FAILURE(chooseSource(d().audioBtn));
  ASSERT_TRUE(choose(*d().onlyAudio_AudioTypePopBtn, localizedStringForKey("Main_Audio_Micphone")));
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string soundPath = shared_->outputPath.get();
  expectChoicesEnabled(false);
  EXPECT_FALSE(choose(*d().chooseViewItemBox, localizedStringForKey("Main_Camera"))) << "the source pop-up opened";
  click(*d().backhomeBtn);
  EXPECT_TRUE(d().homeView->isHidden());
  click(pauseButton());
  EXPECT_EQ(recorder_->status, QVRecordStatusPaused);
  expectChoicesEnabled(false);
  EXPECT_FALSE(choose(*d().onlyAudio_AudioTypePopBtn, localizedStringForKey("Main_Audio_System")));
  EXPECT_EQ(recorder_->recordVideoType, QVRecordVideoTypeAudioOnly);
  EXPECT_EQ(recorder_->recordAudioType, QVRecordAudioTypeMicrophone);
  ASSERT_NO_FATAL_FAILURE(stop());
  expectChoicesEnabled(true);
  EXPECT_EQ(topEntry().at("path").toString(), soundPath);
  EXPECT_EQ(topEntry().at("isVideo").toInteger(), 0);
  EXPECT_EQ(fs::path(soundPath).extension(), ".mp3");

  // Camera without sound: the microphone switch and the source pop-up stay as they were.
  ASSERT_TRUE(choose(*d().chooseViewItemBox, localizedStringForKey("Main_Camera")));
  recorder_->selectedVideoDevice = testenv::TestPatternCamera::device();
  recorder_->captrueVideoInputEnable(true);
  ASSERT_TRUE(runUntil([&] { return recorder_->encodeManager()->imageSize.get().width == 640; }));
  ASSERT_TRUE(choose(*d().systemAudioBox, localizedStringForKey("Main_Off")));
  ASSERT_TRUE(choose(*d().micphoneBox, localizedStringForKey("Main_Off")));
  ASSERT_EQ(recorder_->recordAudioType, QVRecordAudioTypeNone);
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string videoPath = shared_->outputPath.get();
  expectChoicesEnabled(false);
  EXPECT_FALSE(choose(*d().micphoneBox, localizedStringForKey("Main_On"))) << "the microphone switch opened";
  EXPECT_FALSE(choose(*d().chooseViewItemBox, localizedStringForKey("Main_Audio_Only")));
  EXPECT_EQ(recorder_->recordAudioType, QVRecordAudioTypeNone);
  EXPECT_EQ(recorder_->recordVideoType, QVRecordVideoTypeCamera);
  uitest::drain(1000);
  ASSERT_NO_FATAL_FAILURE(stop());
  EXPECT_EQ(topEntry().at("path").toString(), videoPath);
  EXPECT_EQ(topEntry().at("isVideo").toInteger(), 1);
  const mediaprobe::Info info = mediaprobe::probe(videoPath);
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_TRUE(info.video());
  EXPECT_FALSE(info.audio());

  // Full screen: the same controls are locked from the start to the stop.
  ASSERT_TRUE(choose(*d().chooseViewItemBox, localizedStringForKey("Main_Full_Screen")));
  ASSERT_NO_FATAL_FAILURE(start());
  expectChoicesEnabled(false);
  EXPECT_FALSE(choose(*d().frameItemBox, shared_->frameTitles().front()));
  ASSERT_NO_FATAL_FAILURE(stop());
  expectChoicesEnabled(true);
  EXPECT_EQ(topEntry().at("isVideo").toInteger(), 1);
}

TEST_F(MainWindowRecording, RefusedStartsAndASoundOnlyStartWithoutSoundAreTold) {
  auto camera = std::make_shared<testenv::TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);
  Alerts& alerts = alerts_;
  const char* videos = std::getenv("XDG_VIDEOS_DIR");
  const std::string saved = videos ? videos : "";
  ::setenv("XDG_VIDEOS_DIR", "/proc/no-such-folder", 1);
  const std::string refused = localizedStringForKey("Alert_RecordStart_Message");
  for (QVButton* source : {d().fullScreenBtn, d().capureBtn, d().audioBtn}) {
    SCOPED_TRACE(source->tag());
    const size_t before = alerts.shown().size();
    if (source == d().capureBtn)
      chooseCamera();
    else
      chooseSource(source);
    click(recordButton());
    ASSERT_TRUE(runUntil([&] { return alerts.shown().size() > before; })) << "no alert";
    EXPECT_EQ(alerts.shown().back(), refused);
    EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
    EXPECT_EQ(imageOf(d().recordBtn).rfind("btnStartRecrord_", 0), 0u) << imageOf(d().recordBtn);
    expectChoicesEnabled(true);
    EXPECT_TRUE(d().screenItempopBtn->isEnabled());
    click(*d().backhomeBtn);
    EXPECT_TRUE(runUntil([&] { return !d().homeView->isHidden(); })) << "the back button stays disabled";
  }
  ::setenv("XDG_VIDEOS_DIR", saved.c_str(), 1);
  EXPECT_TRUE(listEntries().empty());

  // Sound only with "No Sound": its own message, nothing recorded.
  ASSERT_NO_FATAL_FAILURE(chooseSource(d().audioBtn));
  ASSERT_TRUE(choose(*d().onlyAudio_AudioTypePopBtn, localizedStringForKey("Main_Audio_None")));
  const size_t before = alerts.shown().size();
  click(*d().recordBtn);
  ASSERT_TRUE(runUntil([&] { return alerts.shown().size() > before; })) << "no alert";
  EXPECT_EQ(alerts.shown().back(), localizedStringForKey("Alert_NoSoundSource_Message"));
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
  EXPECT_TRUE(listEntries().empty());
  EXPECT_TRUE(d().backhomeBtn->isEnabled());
}

TEST_F(MainWindowRecording, PopUpsShowNoBlankRowAndTheirTextsAsTheyStand) {
  auto camera = std::make_shared<testenv::TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);
  auto checkAll = [&](const char* when) {
    SCOPED_TRACE(when);
    struct Shown {
      QVButton* source;
      std::vector<ui::PopUpButton*> popUps;
    };
    const Shown faces[] = {
        {d().fullScreenBtn, {d().chooseViewItemBox, d().frameItemBox, d().fpstemBox, d().captrueItemBox, d().audioItemBox}},
        {d().audioBtn, {d().onlyAudio_AudioTypePopBtn, d().audioExtensionBox}},
        {d().capureBtn, {d().systemAudioBox, d().micphoneBox}},
    };
    for (const Shown& face : faces) {
      if (face.source == d().capureBtn)
        chooseCamera();
      else
        chooseSource(face.source);
      for (ui::PopUpButton* popUp : face.popUps) {
        std::vector<std::string> entries;
        ASSERT_TRUE(withOpenMenu(*popUp, [&](QMenu& menu) {
          entries = shownEntries(menu);
          return false;
        })) << "no menu opened";
        std::vector<std::string> titles;
        for (int i = 1; i < popUp->numberOfItems(); ++i) titles.push_back(popUp->itemTitleAtIndex(i));
        EXPECT_EQ(entries, titles) << "a blank row, or a text shown otherwise than it stands";
      }
      click(*d().backhomeBtn);
      ASSERT_TRUE(runUntil([&] { return !d().homeView->isHidden(); }));
    }
  };
  checkAll("after the launch");
  EXPECT_NE(d().audioItemBox->indexOfItemWithTitle("System Sound & Microphone"), -1);
  d().setLange(1);
  uitest::drain(100);
  checkAll("after a language switch");
  d().setLange(0);
  uitest::drain(100);
  // The stored choices were not touched by any of it.
  EXPECT_GE(shared_->framItemIndex, 0);
  EXPECT_LE(UserDefaults::standard().integerForKey("RecordAudioType"), 3);
}

TEST_F(MainWindowRecording, PauseImagesFollowTheStateInBothStrips) {
  auto camera = std::make_shared<testenv::TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);
  auto images = [&] {
    return std::vector<std::string>{imageOf(d().pauseOrReume), imageOf(d().resumeAudioBtn),
                                    imageOf(d().captruePauseOrResumeBtn)};
  };
  const std::vector<std::string> pause(3, "btnPauseRecord_Normal"), resume(3, "btnContinueRecord_Normal");
  for (QVButton* source : {d().fullScreenBtn, d().capureBtn, d().audioBtn}) {
    SCOPED_TRACE(source->tag());
    if (source == d().capureBtn)
      chooseCamera();
    else
      chooseSource(source);
    if (source == d().audioBtn) {
      ASSERT_TRUE(choose(*d().onlyAudio_AudioTypePopBtn, localizedStringForKey("Main_Audio_Micphone")));
    }
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(images(), pause) << "start";
    click(pauseButton());
    ASSERT_EQ(recorder_->status, QVRecordStatusPaused);
    EXPECT_EQ(images(), resume) << "pause";
    click(pauseButton());
    ASSERT_EQ(recorder_->status, QVRecordStatusResumed);
    EXPECT_EQ(images(), pause) << "resume";
    click(pauseButton());
    ASSERT_EQ(recorder_->status, QVRecordStatusPaused);
    ASSERT_NO_FATAL_FAILURE(stop());
    EXPECT_EQ(images(), pause) << "stop while paused";
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(images(), pause) << "the next start";
    ASSERT_NO_FATAL_FAILURE(stop());
    click(*d().backhomeBtn);
    ASSERT_TRUE(runUntil([&] { return !d().homeView->isHidden(); }));
  }
}

TEST_F(MainWindowRecording, ACameraThatGoesAwayStopsItsRecordingWhichIsKeptAndListed) {
  auto camera = std::make_shared<testenv::TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);
  Alerts& alerts = alerts_;
  chooseCamera();
  ASSERT_TRUE(choose(*d().systemAudioBox, localizedStringForKey("Main_Off")));
  ASSERT_TRUE(choose(*d().micphoneBox, localizedStringForKey("Main_Off")));
  // The camera, opened again, goes away after 2.5 s.
  camera->failAfterFrames = 75;
  recorder_->captrueVideoInputEnable(false);
  recorder_->captrueVideoInputEnable(true);
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string path = shared_->outputPath.get();
  ASSERT_TRUE(runUntil([&] { return recorder_->status == QVRecordStatusStopped; }, 15)) << "the recording stalled";
  closeRecordingsWindow();
  EXPECT_EQ(alerts.shown(), std::vector<std::string>{localizedStringForKey("Alert_Camera_Message")});
  EXPECT_EQ(topEntry().at("path").toString(), path);
  EXPECT_EQ(topEntry().at("isVideo").toInteger(), 1);
  const mediaprobe::Info info = mediaprobe::probe(path);
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_GT(info.length(), 0.5) << "what was recorded is kept";
  EXPECT_FALSE(d().captrueInputView->viewWithTag(40)->isHidden()) << "the idle layout is back";
  expectChoicesEnabled(true);
}

// From real starts: one time strip and one pause button for every source, in English and Chinese.
TEST_F(MainWindowRecording, PicturesOfEachSourceRecording) {
  auto camera = std::make_shared<testenv::TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);
  testenv::TestWindow other(100, 100, 400, 300, 0x226644, "another program");
  other.show();
  const char* names[] = {"fullscreen", "area", "window", "camera", "sound"};
  auto overlayUp = [&] {
    return runUntil([&] { return !recorder_->recordWindowControllerArray.empty(); }) && (uitest::drain(500), true);
  };
  for (long lang : {0L, 1L}) {
    d().setLange(lang);
    uitest::drain(100);
    for (QVButton* source : {d().fullScreenBtn, d().customAreaBtn, d().reginScreenBtn, d().capureBtn, d().audioBtn}) {
      SCOPED_TRACE(source->tag());
      if (source == d().capureBtn)
        chooseCamera();
      else
        chooseSource(source);
      if (source == d().audioBtn) {
        ASSERT_TRUE(choose(*d().onlyAudio_AudioTypePopBtn, localizedStringForKey("Main_Audio_Micphone")));
      }
      const bool overlay = source == d().customAreaBtn || source == d().reginScreenBtn;
      if (overlay) {
        // The overlay: an area dragged and confirmed, or the window under the pointer clicked.
        click(*d().recordBtn);
        ASSERT_TRUE(overlayUp()) << "no overlay";
        if (source == d().customAreaBtn) {
          xdotool({"mousemove", "--sync", "120", "120"});
          xdotool({"mousedown", "1"});
          xdotool({"mousemove", "--sync", "300", "250"});
          xdotool({"mousemove", "--sync", "480", "380"});
          xdotool({"mouseup", "1"});
          uitest::drain(300);
          xdotool({"key", "Return"});
        } else {
          xdotool({"mousemove", "--sync", "300", "250"});
          uitest::drain(300);
          xdotool({"click", "1"});
        }
        ASSERT_TRUE(runUntil([&] { return recorder_->status == QVRecordStatusRecording; })) << "no start";
      } else {
        ASSERT_NO_FATAL_FAILURE(start());
      }
      uitest::drain(2300);
      // What shows of the time strips and pause buttons: the camera panel's strip stands for the recording
      // panel's in the camera source.
      const bool cameraSource = source == d().capureBtn;
      EXPECT_EQ(d().captrueRecordView->isHidden(), !cameraSource);
      EXPECT_EQ(d().recordingTimeBgView->isHidden(), cameraSource || source == d().audioBtn);
      EXPECT_EQ(d().pauseOrReume->isHidden(), cameraSource);
      EXPECT_EQ(d().resumeAudioBtn->isHidden(), source != d().audioBtn);
      uitest::savePng(uitest::render(*window_), std::string("screens/main-") + names[source->tag()] + "-recording-" +
                                                     (lang == 0 ? "en" : "zh-Hans") + ".png");
      if (overlay) {
        // The overlay lies over the main window while an area or a window records: the stop hot key's way.
        d().recordScreenClicked(d().recordBtn);
        ASSERT_TRUE(runUntil([&] { return recorder_->status == QVRecordStatusStopped; })) << "no stop";
        closeRecordingsWindow();
      } else {
        ASSERT_NO_FATAL_FAILURE(stop());
      }
      click(*d().backhomeBtn);
      ASSERT_TRUE(runUntil([&] { return !d().homeView->isHidden(); }));
    }
  }
  d().setLange(0);
}
