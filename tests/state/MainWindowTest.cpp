// The main window as the application builds it: its frames after construction, the pop-ups after the fill,
// each record source's layout and window size, what a choice stores, and pictures of every face.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "UiTest.h"
#include "kit/LevelViews.h"
#include "kit/QVButton.h"
#include "engine/EncodeManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TitleBar.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"
#include "support/FakeAudioHardware.h"
#include "support/TestEnv.h"
#include "support/TestPatternCamera.h"

using foundation::UserDefaults;
using R = ui::Rect;

namespace {

void setLanguage(int index) {
  UserDefaults::standard().setInteger(index, "AppLanguage");
  LanguageManager::setLanguage();
}

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "screentake-test";
    static char* argv[] = {name, nullptr};
    static ui::Application* app = new ui::Application(argc, argv, "Screentake");
    (void)app;
  }
  void SetUp() override {
    fake_.table = {FakeAudioHardware::input(2, "Built-in Microphone", "m"), FakeAudioHardware::loopback(3),
                   FakeAudioHardware::output(4, "Built-in Output", "o")};
    std::filesystem::remove_all(testenv::home() + "/.config/io.screentake.Screentake");
    UserDefaults::resetStandard();
    setLanguage(0);
    AppDelegate::resetSharedInstanceForTesting();
  }
  void TearDown() override {
    window_.reset();
    delegate_.reset();
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults::standard().setInteger(0, "AppLanguage");
    LanguageManager::setLanguage();
  }
  // Settings as an earlier run left them.
  void stored(std::initializer_list<std::pair<const char*, int64_t>> values) {
    UserDefaults& d = UserDefaults::standard();
    d.setInteger(1, "IsFirstRun");
    for (const auto& [key, value] : values) d.setInteger(value, key);
  }
  // Builds the window the way the application does.
  void build() {
    delegate_ = std::make_unique<AppDelegate>();
    window_ = std::make_unique<HomeMainWindow>();
    window_->loadLayout(*delegate_);
    delegate_->setWindow(window_.get());
    window_->orderFront();
  }
  AppDelegate& d() { return *delegate_; }
  AppDelegate& shared() { return *AppDelegate::sharedInstance(); }
  // The window as a recording shows it (the record control's start lays it out so), with sample figures.
  void showRecordingLayout(long source) {
    shared().recordManager()->status = 1;
    d().backhomeBtn->setEnabled(false);
    if (source == 4) {
      d().onlyAudio_AudioTypeIm->superview()->setHidden(true);
      d().audioprogressLabel->setHidden(false);
      d().audioFileSizeLabel->setHidden(false);
      d().audioprogressLabel->setStringValue("00:01:07");
      d().audioFileSizeLabel->setStringValue("1.06 MB / 48.20 GB");
      d().resumeAudioBtn->setHidden(false);
    } else {
      d().recordingTimeBgView->setHidden(source == 3);
    }
    d().recordCurrentTimelabel->setStringValue("00:01:07");
    d().recordFileSizelabel->setStringValue("12.48 MB / 48.20 GB");
    d().captrueRecordTimeLabel->setStringValue("00:01:07");
    d().captrueFilesizeLabel->setStringValue("12.48 MB / 48.20 GB");
    d().framIm->superview()->setHidden(true);
    d().fpsIm->superview()->setHidden(true);
    d().captrueIm->superview()->setFrame(R(316, -5, 100, 90));
    d().captrueIm->setHidden(true);
    d().captrueItemBox->superview()->setHidden(true);
    d().pauseOrReume->setHidden(source == 3);
    d().audioIm->superview()->setHidden(true);
    d().audioItemBox->setEnabled(false);
    d().audioExtensionBox->setEnabled(false);
    d().recordBtn->setImage(ui::Image::imageNamed("btnStopRecord_Normal"));
    if (source == 3) {
      d().captruesBox->setEnabled(false);
      d().captureRecordStopBtn->setImage(ui::Image::imageNamed("btnStopRecord_Normal"));
      d().captrueInputView->viewWithTag(40)->setHidden(true);
      d().captrueRecordView->setHidden(false);
    }
  }
  void chooseSource(long tag) {
    QVButton* buttons[] = {d().fullScreenBtn, d().customAreaBtn, d().reginScreenBtn, d().capureBtn, d().audioBtn};
    d().fullScreenClicked(buttons[tag]);
  }

  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<HomeMainWindow> window_;
};

}  // namespace

TEST_F(MainWindowTest, PicturesOfEverySourceIdle) {
  const char* sources[] = {"fullscreen", "area", "window", "camera", "sound"};
  for (int lang : {0, 1}) {
    setLanguage(lang);
    AppDelegate::resetSharedInstanceForTesting();
    build();
    const char* langName = lang == 0 ? "en" : "zh-Hans";
    uitest::savePng(uitest::render(*window_), std::string("screens/main-home-idle-") + langName + ".png");
    for (long t = 0; t < 5; ++t) {
      chooseSource(t);
      uitest::drain();
      uitest::savePng(uitest::render(*window_),
                      std::string("screens/main-") + sources[t] + "-idle-" + langName + ".png");
    }
    // The recording faces come from real starts on the test display (test_main_window_recording_e2e).
    shared().recordManager()->status = 0;
    window_.reset();
    delegate_.reset();
  }
}

TEST_F(MainWindowTest, FramesAfterConstruction) {
  build();
  EXPECT_EQ(window_->frame().size, (ui::Size{628, 197}));
  EXPECT_EQ(window_->minSize(), (ui::Size{628, 197}));
  EXPECT_EQ(window_->maxSize(), (ui::Size{628, 197}));
  EXPECT_EQ(shared().homeMainWindow, window_.get());
  // The title strip along the top, its label inside it; both origins at the bottom left.
  ASSERT_TRUE(d().windTitleBg && d().windTitleContent);
  EXPECT_EQ(d().windTitleBg->frame(), R(0, 169, 628, 28));
  EXPECT_EQ(d().windTitleContent->frame(), R(0, 4, 628, 20));
  EXPECT_EQ(d().windTitleContent->stringValue(), "Screentake");
  // The level bars: 6 wide, beside their icon or container, empty and cyan.
  ASSERT_TRUE(shared().progressView && shared().systemProgress && shared().micphoneProgress);
  const R a = d().audioIm->frame();
  EXPECT_EQ(shared().progressView->frame(), R(a.maxX() + 15, a.minY() + 5, 6, a.height() - 10));
  EXPECT_EQ(shared().progressView->superview(), d().audioIm->superview());
  const R sys = d().systemAudioBox->superview()->frame();
  EXPECT_EQ(shared().systemProgress->frame(), R(sys.maxX() + 5, sys.minY(), 6, sys.height()));
  EXPECT_EQ(shared().systemProgress->superview(), d().captrueInputView);
  for (NSVertProgressView* bar : {shared().progressView, shared().systemProgress, shared().micphoneProgress}) {
    EXPECT_EQ(bar->progress(), 0);
    EXPECT_EQ(bar->trackColor(), ui::Color::cyanColor());
  }
  EXPECT_EQ(d().captrueInputView->frame().minY(), 60);
  EXPECT_EQ(d().captrueRecordView->frame().maxX(), d().captrueInputView->frame().width());
  // Hidden until a source is chosen; the shared state refers to the window's own controls.
  EXPECT_TRUE(d().infoView->isHidden());
  EXPECT_FALSE(d().homeView->isHidden());
  EXPECT_TRUE(d().recordingTimeBgView->isHidden());
  EXPECT_EQ(d().recordingTimeBgView->superview(), d().infoView);
  EXPECT_EQ(shared().recordBtn, d().recordBtn);
  EXPECT_EQ(shared().captruesBox, nullptr);
}

// A screen recording's pause button and time strip take clicks. A camera recording shows the camera panel's
// own record strip instead (its start hides the others: test_main_window_recording_e2e), in the record
// button's place on the opaque panel.
TEST_F(MainWindowTest, RecordingStripsTakeClicksWhereTheyAre) {
  for (long source : {0L, 3L}) {
    SCOPED_TRACE(source);
    window_.reset();
    delegate_.reset();
    AppDelegate::resetSharedInstanceForTesting();
    build();
    chooseSource(source);
    showRecordingLayout(source);
    uitest::drain();
    if (source == 0) {
      for (ui::View* v : {static_cast<ui::View*>(d().pauseOrReume), d().recordingTimeBgView}) {
        ASSERT_FALSE(v->isHidden());
        const R f = v->frame();
        ui::View* hit = d().infoView->hitTest({f.midX(), f.midY()});
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit == v || hit->isDescendantOf(v));
      }
    } else {
      EXPECT_TRUE(d().captrueInputView->layer() && d().captrueInputView->layer()->backgroundColor());
      const R strip = d().captrueRecordView->frame();
      const R record = d().captrueInputView->viewWithTag(40)->frame();
      EXPECT_TRUE(strip.intersects(record));
      const R pause = d().captruePauseOrResumeBtn->convertRectToView(d().captruePauseOrResumeBtn->bounds(), d().infoView);
      ui::View* hit = d().infoView->hitTest({pause.midX(), pause.midY()});
      ASSERT_NE(hit, nullptr);
      EXPECT_TRUE(hit == d().captruePauseOrResumeBtn || hit->isDescendantOf(d().captruePauseOrResumeBtn));
    }
  }
  shared().recordManager()->status = 0;
}

TEST_F(MainWindowTest, PopUpsFollowTheStoredChoices) {
  struct Case {
    int64_t fram, fps, audioType;  // stored
    int framItem, fpsItem, audioItem;  // selected after construction
    float fpsValue;
  };
  const Case cases[] = {
      {1, 3, 0, 2, 4, 1, 25},
      {0, 1, 2, 1, 2, 3, 23.976f},
      {2, 4, 1, 3, 5, 2, 29.97f},
      // Outside the lists: the values of a first run.
      {7, -1, 9, 2, 4, 1, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.fram << " " << c.fps << " " << c.audioType);
    window_.reset();
    delegate_.reset();
    AppDelegate::resetSharedInstanceForTesting();
    stored({{"FramItemIndex", c.fram}, {"FpsItemIndex", c.fps}, {"AudioTypeIndex", c.audioType}});
    build();
    EXPECT_EQ(d().frameItemBox->indexOfSelectedItem(), c.framItem);
    EXPECT_EQ(d().selectFramTitleBoxLabel->stringValue(), shared().frameTitles()[c.framItem - 1]);
    EXPECT_EQ(d().fpstemBox->indexOfSelectedItem(), c.fpsItem);
    EXPECT_EQ(d().selectFpsTitleBoxLabel->stringValue(), shared().fpsTitles[c.fpsItem - 1]);
    EXPECT_FLOAT_EQ(shared().fps, c.fpsValue);
    EXPECT_EQ(d().audioExtensionBox->indexOfSelectedItem(), c.audioItem);
    EXPECT_EQ(d().audioExtensionBox->shownTitle(), shared().audioExtensions[c.audioItem - 1]);
    // Construction puts the choices into effect, which stores them.
    EXPECT_EQ(UserDefaults::standard().integerForKey("FramItemIndex"), c.framItem - 1);
    EXPECT_EQ(UserDefaults::standard().integerForKey("FpsItemIndex"), c.fpsItem - 1);
  }
  // Item 0 is empty and never offered; the fixed pop-ups stand where construction puts them.
  EXPECT_EQ(d().chooseViewItemBox->itemTitles(),
            (std::vector<std::string>{"", "Full Screen", "Custom Area", "App Window", "Camera", "Audio Only"}));
  EXPECT_TRUE(d().chooseViewItemBox->itemAtIndex(0)->isHidden());
  EXPECT_EQ(d().chooseViewItemBox->indexOfSelectedItem(), 1);
  EXPECT_EQ(d().captrueItemBox->itemTitles(), (std::vector<std::string>{"", "On", "Off"}));
  EXPECT_EQ(d().captrueItemBox->indexOfSelectedItem(), 2);
  EXPECT_EQ(d().selectCaptrueTitleBoxLabel->stringValue(), "Off");
}

TEST_F(MainWindowTest, AChoiceOutsideItsListFallsBackToTheFirst) {
  build();
  // A mirror changed at run time past its list (the settings window writes these).
  shared().fpsItemIndex = 17;
  AppDelegate::fillPopUp(d().fpstemBox, shared().fpsTitles, shared().fpsItemIndex + 1);
  EXPECT_EQ(d().fpstemBox->indexOfSelectedItem(), 1);
  d().fpsChangeAction(d().fpstemBox);
  EXPECT_FLOAT_EQ(shared().fps, 20) << "never a frame rate of 0";
  EXPECT_EQ(shared().fpsItemIndex, 0);
  AppDelegate::fillPopUp(d().fpstemBox, shared().fpsTitles, 0);
  EXPECT_EQ(d().fpstemBox->indexOfSelectedItem(), 1) << "item 0 is no choice";
}

TEST_F(MainWindowTest, SoundSourceDecidesTheSoundPopUpsAndSwitches) {
  struct Case {
    unsigned long type;
    int item;
    const char *system, *mic;
  };
  for (const Case& c : {Case{0, 1, "On", "Off"}, Case{1, 2, "Off", "On"}, Case{2, 3, "On", "On"},
                        Case{3, 4, "Off", "Off"}}) {
    SCOPED_TRACE(c.type);
    window_.reset();
    delegate_.reset();
    AppDelegate::resetSharedInstanceForTesting();
    shared().recordManager()->recordAudioType = c.type;
    build();
    EXPECT_EQ(d().audioItemBox->indexOfSelectedItem(), c.item);
    EXPECT_EQ(d().onlyAudio_AudioTypePopBtn->indexOfSelectedItem(), c.item);
    EXPECT_EQ(d().selectAudioTitleBoxLabel->stringValue(), d().audioItemBox->shownTitle());
    EXPECT_EQ(d().onlyAudio_AudioTypeTitle->stringValue(), d().audioItemBox->shownTitle());
    EXPECT_EQ(d().systemAudioBox->shownTitle(), c.system);
    EXPECT_EQ(d().micphoneBox->shownTitle(), c.mic);
  }
}

TEST_F(MainWindowTest, EachSourceLaysOutTheWindow) {
  build();
  const ui::Point centre{window_->frame().midX(), window_->frame().midY()};
  struct Case {
    long source;
    double height;
    bool camera, sound;  // the camera panel; the sound-only panel and wave
    ui::Point startSets;
  };
  const Case cases[] = {{0, 220, false, false, {593, 74}}, {1, 220, false, false, {593, 74}},
                        {2, 220, false, false, {593, 74}}, {3, 490, true, false, {603, 90}},
                        {4, 220, false, true, {593, 74}},  {1, 220, false, false, {593, 74}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    chooseSource(c.source);
    EXPECT_EQ(shared().recordManager()->recordVideoType, static_cast<unsigned long>(c.source));
    EXPECT_TRUE(shared().isCanKeyEvent);
    EXPECT_EQ(window_->frame().size, (ui::Size{628, c.height}));
    EXPECT_EQ(window_->minSize(), window_->frame().size);
    EXPECT_EQ(window_->maxSize(), window_->frame().size);
    EXPECT_DOUBLE_EQ(window_->frame().midY(), centre.y);
    EXPECT_DOUBLE_EQ(window_->frame().midX(), centre.x);
    EXPECT_EQ(d().infoView->frame(), R(0, 0, 628, c.height - 30));
    EXPECT_EQ(d().windTitleBg->frame(), R(0, c.height - 28, 628, 28));
    EXPECT_TRUE(d().homeView->isHidden());
    EXPECT_FALSE(d().infoView->isHidden());
    EXPECT_EQ(d().captrueInputView->isHidden(), !c.camera);
    EXPECT_EQ(d().infoContentView->isHidden(), c.camera);
    EXPECT_EQ(d().recordBtn->isHidden(), c.camera);
    if (!c.camera) {
      EXPECT_EQ(d().videoSetsView->isHidden(), c.sound);
      EXPECT_EQ(d().audioExtensionView->isHidden(), !c.sound);
    }
    EXPECT_EQ(d().infoDocementView->isHidden(), c.sound);
    EXPECT_EQ(d().onlyAudio_AudioTypeIm->superview()->isHidden(), !c.sound);
    EXPECT_EQ(d().voiceWaveView->isHidden(), !c.sound);
    EXPECT_TRUE(d().audioprogressLabel->isHidden());
    EXPECT_FALSE(d().audioSetsView->isHidden());
    // One screen here: no screen chooser for any source.
    EXPECT_TRUE(d().screenItempopBtn->superview()->isHidden());
    EXPECT_EQ(d().startSetsBtn->frame().origin, c.startSets);
    EXPECT_EQ(d().chooseViewItemBox->shownTitle(), d().chooseViewItemBox->itemTitleAtIndex(c.source + 1));
    // The top bar stays along the top edge.
    EXPECT_EQ(d().backhomeBtn->frame().maxY(), c.height - 30 - 10);
  }
  EXPECT_EQ(d().screenItempopBtn->itemTitles().size(), 0u) << "filled for the full screen only";
  EXPECT_TRUE(shared().voiceContentView);
  EXPECT_EQ(shared().voiceContentView->superview(), d().voiceWaveView);
  EXPECT_EQ(shared().voiceContentView->frame(), d().voiceWaveView->bounds());
  VLVoiceWaveView* wave = shared().voiceContentView;
  chooseSource(4);
  EXPECT_EQ(shared().voiceContentView, wave) << "made once";

  d().backHomeAction(nullptr);
  EXPECT_EQ(window_->frame().size, (ui::Size{628, 197}));
  EXPECT_DOUBLE_EQ(window_->frame().midY(), centre.y);
  EXPECT_FALSE(d().homeView->isHidden());
  EXPECT_TRUE(d().infoView->isHidden());
  EXPECT_EQ(d().windTitleBg->frame(), R(0, 169, 628, 28));
  EXPECT_EQ(shared().recordManager()->recordVideoType, 4u) << "kept on the home face";
  EXPECT_TRUE(shared().isCanKeyEvent);
}

TEST_F(MainWindowTest, TheFullScreenSourceOffersEveryScreen) {
  build();
  chooseSource(0);
  // The chooser keeps an empty item, then one per screen, the first screen chosen.
  const auto screens = ui::Screen::screens();
  ASSERT_EQ(d().screenItempopBtn->numberOfItems(), static_cast<int>(screens.size()) + 1);
  EXPECT_EQ(d().screenItempopBtn->itemTitleAtIndex(1), screens[0].localizedName());
  EXPECT_EQ(d().screenItempopBtn->indexOfSelectedItem(), 1);
  EXPECT_EQ(d().screenItempopBtn->superview()->isHidden(), screens.size() < 2);
}

TEST_F(MainWindowTest, ChoicesAreStoredAsTheIndexBeforeTheItem) {
  build();
  UserDefaults& defaults = UserDefaults::standard();
  d().frameItemBox->chooseItemAtIndex(3);
  EXPECT_EQ(shared().framItemIndex, 2);
  EXPECT_EQ(defaults.integerForKey("FramItemIndex"), 2);
  EXPECT_EQ(d().selectFramTitleBoxLabel->stringValue(), "Standard Quality");
  struct Case {
    int item;
    float fps;
  };
  for (const Case& c : {Case{2, 23.976f}, Case{5, 29.97f}, Case{6, 30}}) {
    d().fpstemBox->chooseItemAtIndex(c.item);
    EXPECT_FLOAT_EQ(shared().fps, c.fps);
    EXPECT_EQ(defaults.integerForKey("FpsItemIndex"), c.item - 1);
    EXPECT_EQ(d().selectFpsTitleBoxLabel->stringValue(), d().fpstemBox->itemTitleAtIndex(c.item));
  }
  d().audioExtensionBox->chooseItemAtIndex(2);
  EXPECT_EQ(shared().audioExtensionIndex, 1);
  EXPECT_EQ(defaults.integerForKey("AudioTypeIndex"), 1);
  EXPECT_EQ(d().audioExtensionBox->shownTitle(), ".wav");
  // Kept for the next start.
  ASSERT_TRUE(defaults.synchronize());
  UserDefaults::resetStandard();
  EXPECT_EQ(UserDefaults::standard().integerForKey("AudioTypeIndex"), 1);
}

TEST_F(MainWindowTest, HoverImagesFollowTheRecordStatus) {
  build();
  QVRecordManager* recorder = shared().recordManager();
  const ui::Event e;
  auto shows = [](QVButton* b, const char* name) { return b->image() == ui::Image::imageNamed(name); };
  struct Case {
    unsigned long status;
    const char *recordLeave, *recordEnter, *pauseLeave, *pauseEnter;
  };
  const Case cases[] = {
      {0, "btnStartRecrord_Normal", "btnStartRecrord_On", "btnPauseRecord_Normal", "btnPauseRecord_On"},
      {1, "btnStopRecord_Normal", "btnStopRecord_On", "btnPauseRecord_Normal", "btnPauseRecord_On"},
      {2, "btnStopRecord_Normal", "btnStopRecord_On", "btnContinueRecord_Normal", "btnContinueRecord_On"},
      {3, "btnStopRecord_Normal", "btnStopRecord_On", "btnPauseRecord_Normal", "btnPauseRecord_On"},
  };
  QVButton* cameraRecord = dynamic_cast<QVButton*>(d().captrueInputView->viewWithTag(40));
  ASSERT_TRUE(cameraRecord);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    recorder->status = c.status;
    for (QVButton* b : {d().recordBtn, cameraRecord, d().captureRecordStopBtn}) {
      b->mouseExitedBlock(*b, e);
      EXPECT_TRUE(shows(b, c.recordLeave));
      b->mouseEnteredBlock(*b, e);
      EXPECT_TRUE(shows(b, c.recordEnter));
    }
    for (QVButton* b : {d().pauseOrReume, d().captruePauseOrResumeBtn}) {
      b->mouseExitedBlock(*b, e);
      EXPECT_TRUE(shows(b, c.pauseLeave));
      b->mouseEnteredBlock(*b, e);
      EXPECT_TRUE(shows(b, c.pauseEnter));
    }
  }
  recorder->status = 0;
  const ui::Color muted = ui::Color::rgb255(151, 160, 168);
  struct Tool {
    QVButton* button;
    const char *normal, *on;
  };
  for (const Tool& t : {Tool{d().timeSetsBtn, "btnTiming_Normal", "btnTiming_On"},
                        Tool{d().splitSetsBtn, "btnSplitFile_Normal", "btnSplitFile_On"},
                        Tool{d().fileListBtn, "btnFileList_Normal", "btnFileList_On"},
                        Tool{d().pencilBtn, "btnDrawPad_Normal", "btnDrawPad_On"},
                        Tool{d().screenShortBtn, "icon_image", "icon_image"}}) {
    EXPECT_EQ(t.button->textColor(), muted);
    t.button->mouseEnteredBlock(*t.button, e);
    EXPECT_TRUE(shows(t.button, t.on));
    EXPECT_EQ(t.button->textColor(), ui::Color::cyanColor());
    t.button->mouseExitedBlock(*t.button, e);
    EXPECT_TRUE(shows(t.button, t.normal));
    EXPECT_EQ(t.button->textColor(), muted);
  }
  // The pointer over a source button brings its hover fill.
  EXPECT_TRUE(d().fullScreenBtn->canMouseCustomColor);
  uitest::hover(*d().fullScreenBtn, ui::Point{50, 50});
  EXPECT_TRUE(d().fullScreenBtn->isEntered());
}

TEST_F(MainWindowTest, StartOptionsOfferTheStartOrTheStopMenu) {
  build();
  chooseSource(0);
  std::vector<std::string> shown;
  ui::Menu::setTestPopUpResponder([&](ui::Menu& m) {
    shown.clear();
    for (ui::MenuItem* i : m.items()) shown.push_back(i->title());
    return -1;
  });
  uitest::click(*d().startSetsBtn);
  EXPECT_EQ(shown, (std::vector<std::string>{"", "Start Recording", "Take Screenshot", "Start After Countdown",
                                             "Auto Stop"}));
  ASSERT_TRUE(d().startSetsItemBox->itemAtIndex(3)->submenu());
  EXPECT_EQ(d().startSetsItemBox->itemAtIndex(3)->submenu()->title(), "一级目录");
  EXPECT_EQ(d().startSetsItemBox->itemAtIndex(3)->submenu()->numberOfItems(), 3);
  EXPECT_EQ(d().startSetsItemBox->itemAtIndex(4)->submenu()->numberOfItems(), 2);

  // While the encoder works: the stop menu, and the quality, frame-rate and sound icons open nothing.
  d().encodeManager()->isWorking = true;
  uitest::click(*d().startSetsBtn);
  EXPECT_EQ(shown, (std::vector<std::string>{"", "Stop Now", "Stop in 10 Minutes", "Stop in 20 Minutes",
                                             "Stop in 30 Minutes", "Auto Stop Settings…"}));
  shown.clear();
  for (QVButton* icon : {d().framIm, d().fpsIm, d().audioIm}) uitest::click(*icon);
  EXPECT_TRUE(shown.empty());
  uitest::click(*d().captrueIm);
  EXPECT_EQ(shown, (std::vector<std::string>{"", "On", "Off"}));
  d().encodeManager()->isWorking = false;
  uitest::click(*d().startSetsBtn);
  EXPECT_EQ(shown.size(), 5u) << "the start menu again";

  // A choice in a menu the icon opened acts as one made in the pop-up.
  ui::Menu::setTestPopUpResponder([](ui::Menu& m) { return m.numberOfItems() == 7 ? 1 : -1; });
  uitest::click(*d().fpsIm);
  ui::Menu::setTestPopUpResponder({});
  EXPECT_FLOAT_EQ(shared().fps, 20);
  EXPECT_EQ(d().selectFpsTitleBoxLabel->stringValue(), "20 fps");
}

TEST_F(MainWindowTest, SplitValuesFromTheSettings) {
  struct Case {
    std::optional<int64_t> time, size;
    int32_t splitTime, splitSize;
  };
  const Case cases[] = {{0, std::nullopt, 20, 10}, {45, 7, 45, 7}, {-3, 0, -3, 10}};
  for (const Case& c : cases) {
    window_.reset();
    delegate_.reset();
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults& d = UserDefaults::standard();
    d.removeObjectForKey("SplitTime");
    d.removeObjectForKey("SplitSize");
    if (c.time) d.setInteger(*c.time, "SplitTime");
    if (c.size) d.setInteger(*c.size, "SplitSize");
    build();
    EXPECT_EQ(shared().encodeManager()->splitTime, c.splitTime);
    EXPECT_EQ(shared().encodeManager()->splitSize, c.splitSize);
  }
}

TEST_F(MainWindowTest, LevelsReachTheBarsAndTheWave) {
  build();
  chooseSource(4);
  VLVoiceWaveView* wave = shared().voiceContentView;
  ASSERT_TRUE(wave);
  const size_t columns = wave->pointArray().size();
  QVRecordManager* recorder = shared().recordManager();
  recorder->status = 1;
  const metering::LevelContext c = shared().levelContext();
  EXPECT_TRUE(c.hasWaveView);
  EXPECT_EQ(c.waveColumnCount, columns);
  EXPECT_EQ(c.scaleHeight, wave->frame().height());
  shared().applyLevelUpdate(metering::levelUpdateForPeak(int64_t(1) << 30, c));
  uitest::drain();
  EXPECT_EQ(wave->pointArray().size(), columns) << "one column in, the oldest out";
  EXPECT_GT(wave->pointArray()[columns - 2].point_y, 1.0f);
  EXPECT_TRUE(wave->pointArray()[columns - 2].isRecording);
  EXPECT_GT(shared().progressView->progress(), 0);

  metering::LevelContext camera = c;
  camera.recordVideoType = 3;
  camera.recordAudioType = 1;
  shared().applyLevelUpdate(metering::levelUpdateForPeak(int64_t(1) << 30, camera));
  EXPECT_EQ(shared().systemProgress->progress(), 0);
  EXPECT_GT(shared().micphoneProgress->progress(), 0);
  recorder->status = 0;
}

TEST_F(MainWindowTest, MainMenuCarriesTheCommandTagsAndTextKeys) {
  build();
  ui::Menu* menu = d().mainMenu;
  ASSERT_TRUE(menu);
  EXPECT_EQ(ui::Application::shared()->mainMenu(), menu);
  EXPECT_EQ(d().windTitleBg->menu(), menu);
  EXPECT_FALSE(d().windTitleBg->menuButton()->isHidden());
  // Tag -> identifier (its text key), three levels at most; every identifier has a text in this language.
  std::map<long, std::string> tagged;
  std::function<void(ui::Menu&)> walk = [&](ui::Menu& m) {
    for (ui::MenuItem* item : m.items()) {
      if (item->isSeparatorItem()) continue;
      EXPECT_FALSE(item->identifier().empty());
      EXPECT_NE(item->title(), item->identifier()) << "no text for " << item->identifier();
      if (item->tag()) tagged[item->tag()] = item->identifier();
      if (item->submenu()) {
        EXPECT_EQ(item->submenu()->title(), item->title());
        walk(*item->submenu());
      }
    }
  };
  walk(*menu);
  EXPECT_EQ(tagged, (std::map<long, std::string>{{100, "Menu_Help"},
                                                 {201, "Menu_Language_English"},
                                                 {202, "Menu_Language_Chinese"},
                                                 {401, "Menu_Edit_Start"},
                                                 {402, "Menu_Edit_Pause"},
                                                 {403, "Menu_Edit_ScreenShort"},
                                                 {404, "Menu_Edit_Captrue"}}));
}

namespace {
// Two cameras that are listed but never open.
class TwoCameras : public capture::CameraBackend {
 public:
  std::vector<capture::CaptureDevice> cameraDevices() override {
    return {{"usb-cam", "USB Camera", capture::MediaType::Video},
            {"facetime", "FaceTime HD Camera", capture::MediaType::Video}};
  }
  std::unique_ptr<capture::CameraSource> openCamera(const capture::CaptureDevice&, capture::CaptureError*) override {
    return nullptr;
  }
};
}  // namespace

TEST_F(MainWindowTest, TheCameraSourceListsTheCameras) {
  build();
  // None: the prompt alone, and the recorder has no camera once a screen source is chosen.
  chooseSource(3);
  EXPECT_EQ(d().captruesBox->itemTitles(), (std::vector<std::string>{"Select Camera"}));
  EXPECT_EQ(d().captruesBox->shownTitle(), "Select Camera");
  chooseSource(0);
  EXPECT_FALSE(shared().recordManager()->selectedVideoDevice);

  auto cameras = std::make_shared<TwoCameras>();
  testenv::ScopedCamera listed(cameras);
  chooseSource(3);
  EXPECT_EQ(d().captruesBox->itemTitles(),
            (std::vector<std::string>{"Select Camera", "USB Camera", "FaceTime HD 高清摄像头"}));
  EXPECT_EQ(d().captruesBox->indexOfSelectedItem(), 1);
  ASSERT_TRUE(shared().recordManager()->selectedVideoDevice);
  EXPECT_EQ(shared().recordManager()->selectedVideoDevice->uniqueID, "facetime");
  // A screen source keeps the prompt alone in the list.
  chooseSource(1);
  EXPECT_EQ(d().captruesBox->itemTitles(), (std::vector<std::string>{"Select Camera"}));
}

TEST_F(MainWindowTest, WatermarkImageFromTheSettings) {
  const std::string good = testenv::home() + "/mark.png";
  QImage mark(24, 12, QImage::Format_ARGB32);
  mark.fill(Qt::red);
  ASSERT_TRUE(mark.save(QString::fromStdString(good)));
  struct Case {
    std::optional<std::string> path;
    bool image;
  };
  for (const Case& c : {Case{std::nullopt, false}, Case{good, true}, Case{testenv::home() + "/none.png", false}}) {
    window_.reset();
    delegate_.reset();
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults::standard().removeObjectForKey("Watermark_imagePath");
    if (c.path) UserDefaults::standard().setString(*c.path, "Watermark_imagePath");
    build();
    const QImage loaded = shared().watermarkImage.get();
    EXPECT_EQ(!loaded.isNull(), c.image) << c.path.value_or("no path");
    if (c.image) { EXPECT_EQ(loaded.size(), QSize(24, 12)); }
  }
}
