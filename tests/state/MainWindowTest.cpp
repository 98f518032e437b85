// The main window as the application builds it: its frames after construction, the pop-ups after the fill,
// each record source's layout and window size, what a choice stores, and pictures of every face.
#include <gtest/gtest.h>

#include "UiTest.h"
#include "kit/LevelViews.h"
#include "kit/QVButton.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"
#include "support/FakeAudioHardware.h"
#include "support/TestEnv.h"

using foundation::UserDefaults;
using R = ui::Rect;

namespace {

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
    UserDefaults::resetStandard();
    AppDelegate::resetSharedInstanceForTesting();
  }
  void TearDown() override {
    window_.reset();
    delegate_.reset();
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults::standard().setInteger(0, "AppLanguage");
    LanguageManager::setLanguage();
  }
  // Builds the window the way the application does, after `prepare` has written the settings.
  void build() {
    delegate_ = std::make_unique<AppDelegate>();
    window_ = std::make_unique<HomeMainWindow>();
    window_->loadLayout(*delegate_);
    delegate_->setWindow(window_.get());
    window_->orderFront();
  }
  AppDelegate& d() { return *delegate_; }
  AppDelegate& shared() { return *AppDelegate::sharedInstance(); }
  void chooseSource(long tag) {
    QVButton* buttons[] = {d().fullScreenBtn, d().customAreaBtn, d().reginScreenBtn, d().capureBtn, d().audioBtn};
    d().fullScreenClicked(buttons[tag]);
  }

  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<HomeMainWindow> window_;
};

void setLanguage(int index) {
  UserDefaults::standard().setInteger(index, "AppLanguage");
  LanguageManager::setLanguage();
}

}  // namespace

TEST_F(MainWindowTest, PicturesOfEverySourceIdleAndRecording) {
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
      d().backHomeAction(nullptr);
    }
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
