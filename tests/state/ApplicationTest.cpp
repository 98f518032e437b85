#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "support/FakeAudioHardware.h"
#include "support/TestEnv.h"

namespace {

class ApplicationTest : public ::testing::Test {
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
    AppDelegate::resetSharedInstanceForTesting();
    window_ = std::make_unique<HomeMainWindow>();
    window_->onLastWindowClosed = [this] { ++lastClosed_; };
    delegate_.setWindow(window_.get());
    window_->makeKeyAndOrderFront();
  }
  void TearDown() override {
    window_.reset();
    AppDelegate::resetSharedInstanceForTesting();
  }
  ui::Window* main() { return AppDelegate::sharedInstance()->homeMainWindow; }

  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
  AppDelegate delegate_;
  std::unique_ptr<HomeMainWindow> window_;
  int lastClosed_ = 0;
};

}  // namespace

TEST_F(ApplicationTest, MainWindowHasItsFixedSize) {
  EXPECT_EQ(main(), window_.get());
  EXPECT_EQ(window_->frame().size, (ui::Size{628, 197}));
}

TEST_F(ApplicationTest, ShowAndHideThroughDockMenuAndReopen) {
  ui::Application& app = *ui::Application::shared();
  EXPECT_FALSE(delegate_.applicationShouldHandleReopen(app, true));
  auto menu = delegate_.applicationDockMenu();
  ASSERT_EQ(menu->numberOfItems(), 1);
  EXPECT_EQ(menu->itemAtIndex(0)->title(), "Hide Main Window");
  menu->performActionForItemAtIndex(0);
  EXPECT_EQ(window_->alphaValue(), 0.0);
  EXPECT_TRUE(window_->ignoresMouseEvents());
  EXPECT_EQ(delegate_.applicationDockMenu()->itemAtIndex(0)->title(), "Show Main Window");
  EXPECT_TRUE(delegate_.applicationShouldHandleReopen(app, false));
  EXPECT_EQ(window_->alphaValue(), 1.0);
  EXPECT_FALSE(window_->ignoresMouseEvents());
}

TEST_F(ApplicationTest, CloseHidesWhileAnotherWindowShowsOrWhileRecording) {
  ui::Window other(ui::Rect(0, 0, 200, 100), ui::WindowStyleMask::Titled);
  other.orderFront();
  EXPECT_FALSE(window_->windowShouldClose(*window_));
  EXPECT_EQ(window_->alphaValue(), 0.0);
  window_->windowShouldClose(*window_);  // toggles back
  other.orderOut();

  QVRecordManager* recorder = AppDelegate::sharedInstance()->recordManager();
  recorder->status = QVRecordStatusRecording;
  EXPECT_FALSE(window_->windowShouldClose(*window_));
  recorder->status = QVRecordStatusPaused;
  EXPECT_TRUE(window_->windowShouldClose(*window_));
  recorder->status = QVRecordStatusStopped;
  window_->windowWillClose(*window_);
  EXPECT_EQ(lastClosed_, 1);
}
