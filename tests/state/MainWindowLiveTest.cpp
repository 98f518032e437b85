// The main window on the test display and sound server: clicks on the display switch its panels, and a
// recording's sound moves the level bars and the sound-only wave.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ServerGuard.h"
#include "kit/LevelViews.h"
#include "platform/audio/AudioHardware.h"
#include "kit/QVButton.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "support/TestEnv.h"
#include "support/TestPatternCamera.h"
#include "support/TestWindow.h"

extern char** environ;

namespace {

using testenv::xdotool;

const auto* const kServerGuard = ::testing::AddGlobalTestEnvironment(new testaudio::ServerGuard);

class MainWindowLive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "screentake-test";
    static char* argv[] = {name, nullptr};
    static ui::Application* app = new ui::Application(argc, argv, "Screentake");
    (void)app;
  }
  void SetUp() override {
    testenv::requireX11();
    testenv::requirePulse();
    AppDelegate::resetSharedInstanceForTesting();
    delegate_ = std::make_unique<AppDelegate>();
    window_ = std::make_unique<HomeMainWindow>();
    window_->loadLayout(*delegate_);
    delegate_->setWindow(window_.get());
    window_->makeKeyAndOrderFront();
    ASSERT_TRUE(testenv::waitFor([&] {
      testenv::runMainLoop(0.05);
      return window_->windowNumber() != 0 && window_->isVisible();
    }));
    testenv::runMainLoop(0.3);
  }
  void TearDown() override {
    if (!delegate_) return;
    QVRecordManager* recorder = shared().recordManager();
    if (recorder->status != QVRecordStatusStopped) recorder->stopRecording();
    recorder->captrueVideoInputEnable(false);
    recorder->captrueAudioInputEnable(false);
    testenv::runMainLoop(0.1);
    window_.reset();
    delegate_.reset();
    AppDelegate::resetSharedInstanceForTesting();
  }
  AppDelegate& d() { return *delegate_; }
  AppDelegate& shared() { return *AppDelegate::sharedInstance(); }

  // A click on the display at the middle of a view.
  void clickOnDisplay(ui::View& v) {
    const ui::Rect inWindow = v.convertRectToView(v.bounds(), nullptr);
    const ui::Point mid{inWindow.midX(), inWindow.midY()};
    const QPoint root = ui::Screen::pointToQt(window_->convertPointToScreen(mid));
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(root.x()), std::to_string(root.y())}));
    testenv::runMainLoop(0.1);
    ASSERT_TRUE(xdotool({"click", "1"}));
  }

  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<HomeMainWindow> window_;
};

}  // namespace

TEST_F(MainWindowLive, ClicksOnTheSourceButtonsSwitchThePanels) {
  QVButton* buttons[] = {d().fullScreenBtn, d().customAreaBtn, d().reginScreenBtn, d().capureBtn, d().audioBtn};
  for (long source = 0; source < 5; ++source) {
    SCOPED_TRACE(source);
    ASSERT_FALSE(d().homeView->isHidden());
    clickOnDisplay(*buttons[source]);
    EXPECT_TRUE(testenv::waitFor([&] {
      testenv::runMainLoop(0.02);
      return d().homeView->isHidden();
    })) << "the click did not reach the button";
    EXPECT_FALSE(d().infoView->isHidden());
    EXPECT_EQ(shared().recordManager()->recordVideoType, static_cast<unsigned long>(source));
    EXPECT_EQ(window_->frame().size.height, source == 3 ? 490 : 220);
    EXPECT_EQ(d().captrueInputView->isHidden(), source != 3);
    EXPECT_EQ(d().voiceWaveView->isHidden(), source != 4);
    testenv::runMainLoop(0.3);
    clickOnDisplay(*d().backhomeBtn);
    EXPECT_TRUE(testenv::waitFor([&] {
      testenv::runMainLoop(0.02);
      return !d().homeView->isHidden();
    })) << "the back button did not take the click";
    EXPECT_EQ(window_->frame().size.height, 197);
    testenv::runMainLoop(0.3);
  }
}

TEST_F(MainWindowLive, RecordingSoundMovesTheBarsAndTheWave) {
  QVRecordManager* recorder = shared().recordManager();
  auto recordFor = [&](double seconds) {
    recorder->recordAudioType = QVRecordAudioTypeMicrophone;
    recorder->switchRecordType(QVRecordAudioTypeMicrophone);
    recorder->captrueAudioInputEnable(true);
    shared().outputPath = AppDelegate::createoutputPath(recorder->recordVideoType != QVRecordVideoTypeAudioOnly);
    ASSERT_TRUE(recorder->startRecording());
    testenv::runMainLoop(seconds);
    recorder->stopRecording();
    testenv::runMainLoop(0.2);
  };

  // Sound only: the wave takes a column per sound buffer, and the recording panel's bar shows the level.
  d().fullScreenClicked(d().audioBtn);
  VLVoiceWaveView* wave = shared().voiceContentView;
  ASSERT_TRUE(wave);
  recordFor(2.0);
  size_t loud = 0, green = 0;
  for (const VoiceStroke& s : wave->pointArray()) {
    loud += s.point_y > 1.0f;
    green += s.isRecording;
  }
  EXPECT_GT(loud, 10u) << "the stand-in microphone's tone should show in the wave";
  EXPECT_GT(green, 10u);
  EXPECT_GT(shared().progressView->progress(), 0.02f);

  // The camera source: the camera panel's microphone bar moves, the system-sound bar stays down.
  auto camera = std::make_shared<testenv::TestPatternCamera>(640, 480, 30);
  testenv::ScopedCamera listed(camera);
  d().fullScreenClicked(d().capureBtn);
  recorder->selectedVideoDevice = testenv::TestPatternCamera::device();
  shared().fps = 25;
  recordFor(2.0);
  EXPECT_GT(shared().micphoneProgress->progress(), 0.02f);
  EXPECT_EQ(shared().systemProgress->progress(), 0.0f);
}

TEST_F(MainWindowLive, TheScreenChooserListsTheDisplaysScreens) {
  auto xrandr = [](const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>("xrandr")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xrandr", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  auto screenCount = [](size_t n) {
    return testenv::waitFor([n] {
      testenv::runMainLoop(0.05);
      return ui::Screen::screens().size() == n;
    });
  };
  // One screen: no chooser.
  ASSERT_TRUE(screenCount(1));
  d().fullScreenClicked(d().fullScreenBtn);
  EXPECT_TRUE(d().screenItempopBtn->superview()->isHidden());
  EXPECT_EQ(d().screenItempopBtn->numberOfItems(), 2);

  // Two more monitors on the test display (RandR), for this test only.
  ASSERT_EQ(xrandr({"--setmonitor", "st-left", "960/254x1080/286+0+0", "none"}), 0);
  ASSERT_EQ(xrandr({"--setmonitor", "st-right", "960/254x1080/286+960+0", "none"}), 0);
  const bool three = screenCount(3);
  d().fullScreenClicked(d().fullScreenBtn);
  xrandr({"--delmonitor", "st-left"});
  xrandr({"--delmonitor", "st-right"});
  ASSERT_TRUE(three);
  std::vector<std::string> expected{""};
  for (const char* name : {"screen", "st-left", "st-right"}) expected.push_back(name);
  EXPECT_EQ(d().screenItempopBtn->itemTitles(), expected);
  EXPECT_EQ(d().screenItempopBtn->indexOfSelectedItem(), 1);
  EXPECT_EQ(d().screenItempopBtn->shownTitle(), "screen");
  EXPECT_FALSE(d().screenItempopBtn->superview()->isHidden());
  EXPECT_TRUE(screenCount(1));
}
