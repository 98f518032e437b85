// The settings window on the test display with real X input: a hot key recorded with key presses (refused
// without Ctrl, Alt or Super and when another action has it) then starts a recording typed into another
// program; a text watermark changed while a recording runs shows in the later frames only; a watermark placed
// by dragging in the placement dialog shows at that place and scale in the recording.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>

#include "DecodedMedia.h"
#include "ServerGuard.h"
#include "UiTest.h"
#include "dialogs/PreWatermarkWindowController.h"
#include "dialogs/QVSetsWindowController.h"
#include "engine/FrameCompositor.h"
#include "engine/QVRecordManager.h"
#include "kit/QVButton.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TitleBar.h"
#include "platform/ui/Window.h"
#include "platform/windowserver/WindowServer.h"
#include "selection/QVClipView.h"
#include "selection/QVRecordScreenWindowController.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "support/TestEnv.h"
#include "support/TestWindow.h"

namespace fs = std::filesystem;

// The recordings switch the server's defaults: they are given back for the tests that follow.
const auto* const kServerGuard = ::testing::AddGlobalTestEnvironment(new testaudio::ServerGuard);
using foundation::UserDefaults;
using SetsWindow = dialogs::QVSetsWindowController;
using testenv::xdotool;

namespace {

bool loopUntil(const std::function<bool()>& cond, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    testenv::runMainLoop(0.02);
  }
  return true;
}

// The root position (top-left origin) of a point of a view.
QPoint rootPoint(const ui::View& v, ui::Point inView) {
  const ui::Point w = v.convertPointToView(inView, nullptr);
  return ui::Screen::pointToQt(v.window()->convertPointToScreen(w));
}

void clickOnDisplay(const ui::View& v) {
  const QPoint p = rootPoint(v, ui::Point{v.bounds().midX(), v.bounds().midY()});
  testenv::movePointer(p.x(), p.y());
  testenv::runMainLoop(0.1);
  xdotool({"click", "1"});
  testenv::runMainLoop(0.2);
}

// Pixels near white in a rectangle of the picture (top-left origin).
int whitePixels(const QImage& picture, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = picture.pixel(x, y);
      if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200) ++n;
    }
  return n;
}

class SettingsLive : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requireX11();
    testenv::requirePulse();
    uitest::ensureApplication();
    selection::QVRecordScreenWindowController::install();
    SetsWindow::install();
    fs::remove_all(testenv::home() + "/.cache");
    fs::remove_all(testenv::home() + "/.config/io.screentake.Screentake");
    UserDefaults::resetStandard();
    AppDelegate::resetSharedInstanceForTesting();
    delegate_ = std::make_unique<AppDelegate>();
    ui::Application::shared()->setDelegate(delegate_.get());
    window_ = std::make_unique<HomeMainWindow>();
    window_->loadLayout(*delegate_);
    delegate_->setWindow(window_.get());
    window_->orderFront();
    shared_ = AppDelegate::sharedInstance();
    recorder_ = shared_->recordManager();
    shared_->isShowReverseTime = false;
    shared_->fps = 25;
    testenv::runMainLoop(0.2);
  }
  void TearDown() override {
    if (recorder_ && recorder_->status != QVRecordStatusStopped) recorder_->stopRecording();
    if (recorder_) {
      recorder_->clearRecordWindowControllerArray();
      recorder_->captrueScreenInputEnable(false);
      recorder_->captrueAudioInputEnable(false);
    }
    testenv::runMainLoop(0.1);
    ui::Event::removeMonitor(delegate_->eventGlobalMonitor);
    ui::Event::removeMonitor(delegate_->eventLocalMonitor);
    ui::Application::shared()->setDelegate(nullptr);
    window_.reset();
    delegate_.reset();
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults::resetStandard();
  }
  SetsWindow& openSettings() {
    delegate_->settingAction(nullptr);
    auto* c = dynamic_cast<SetsWindow*>(delegate_->setsWindowController);
    EXPECT_NE(c, nullptr);
    EXPECT_TRUE(loopUntil([&] { return c->window()->isVisible() && c->window()->windowNumber() != 0; }, 5));
    xdotool({"windowfocus", "--sync", std::to_string(c->window()->windowNumber())});
    testenv::runMainLoop(0.3);
    return *c;
  }
  // The close button of the settings window's title strip, clicked on the display.
  void closeByItsButton(SetsWindow& c) {
    auto* strip = dynamic_cast<ui::TitleBar*>(c.titleLabel->superview());
    ASSERT_NE(strip, nullptr);
    clickOnDisplay(*strip->closeButton());
    ASSERT_TRUE(loopUntil([&] { return !c.window()->isVisible(); }, 5));
  }
  void key(const char* keys) {
    xdotool({"key", keys});
    testenv::runMainLoop(0.3);
  }
  // A full-screen recording as the record control starts one (no countdown).
  void startFullScreenRecording() {
    delegate_->fullScreenClicked(delegate_->fullScreenBtn);
    testenv::runMainLoop(0.2);
    delegate_->recordScreenClicked(nullptr);
    ASSERT_TRUE(loopUntil([&] { return recorder_->status == QVRecordStatusRecording; }, 8));
  }
  std::string stopRecording() {
    const std::string path = shared_->outputPath.get();
    delegate_->recordScreenClicked(nullptr);
    EXPECT_TRUE(loopUntil([&] { return recorder_->status == QVRecordStatusStopped; }, 8));
    testenv::runMainLoop(0.3);
    return path;
  }

  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<HomeMainWindow> window_;
  AppDelegate* shared_ = nullptr;
  QVRecordManager* recorder_ = nullptr;
};

}  // namespace

TEST_F(SettingsLive, AHotKeyRecordedByKeyPressesStartsARecordingInAnotherProgram) {
  UserDefaults& d = UserDefaults::standard();
  ASSERT_EQ(d.stringForKey("EventStartOrStopChar"), "⌘ 1");
  SetsWindow& c = openSettings();
  clickOnDisplay(*c.shortcutSettingsBtn);
  clickOnDisplay(*c.startstopEventBtn);
  ASSERT_TRUE(shared_->isResetEventMonitor);
  EXPECT_EQ(c.startstopEventBtn->title(), "Press a shortcut…");

  key("a");
  EXPECT_EQ(c.hotKeyMessageLabel->stringValue(), "Hold Ctrl, Alt or Super while pressing the key.");
  key("shift+a");
  EXPECT_EQ(d.stringForKey("EventStartOrStopChar"), "⌘ 1") << "a letter alone would fire while typing anywhere";
  key("ctrl+2");
  EXPECT_EQ(c.hotKeyMessageLabel->stringValue(), "Ctrl+2 is already used for Pause/Resume. Choose other keys.");
  d.setInteger(ui::KeyCode::ANSI_8, "EventShowDrawTool");
  d.setString("⌘ 8", "EventShowDrawToolChar");
  key("ctrl+8");
  EXPECT_EQ(c.hotKeyMessageLabel->stringValue(), "Ctrl+8 is already used for Drawing Tools. Choose other keys.");
  EXPECT_EQ(d.integerForKey("EventStartOrStop"), ui::KeyCode::ANSI_1);

  key("ctrl+7");
  EXPECT_EQ(d.integerForKey("EventStartOrStop"), ui::KeyCode::ANSI_7);
  EXPECT_EQ(d.stringForKey("EventStartOrStopChar"), "⌘ 7");
  EXPECT_EQ(c.startstopEventBtn->title(), "Ctrl+7");
  EXPECT_EQ(c.hotKeyMessageLabel->stringValue(), "");
  EXPECT_FALSE(shared_->isCanKeyEvent) << "no hot key acts while the window is open";
  // Ctrl let go before the next key: that key alone is no hot key.
  xdotool({"keydown", "ctrl"});
  xdotool({"key", "5"});
  xdotool({"keyup", "ctrl"});
  key("a");
  EXPECT_EQ(d.stringForKey("EventStartOrStopChar"), "⌘ 5");
  EXPECT_EQ(d.integerForKey("EventStartOrStop"), ui::KeyCode::ANSI_5);
  key("ctrl+7");
  EXPECT_EQ(d.stringForKey("EventStartOrStopChar"), "⌘ 7");

  ASSERT_NO_FATAL_FAILURE(closeByItsButton(c));
  EXPECT_TRUE(shared_->isCanKeyEvent);
  EXPECT_FALSE(shared_->isResetEventMonitor);

  // Sound only, typed into another program: the new key starts and stops, the old one does nothing.
  delegate_->fullScreenClicked(delegate_->audioBtn);
  testenv::runMainLoop(0.2);
  testenv::TestWindow other(200, 200, 500, 300, 0x226644, "another program");
  other.show();
  xdotool({"windowfocus", "--sync", std::to_string(other.id())});
  testenv::runMainLoop(0.2);
  key("ctrl+1");
  testenv::runMainLoop(0.5);
  EXPECT_EQ(recorder_->status, QVRecordStatusStopped);
  key("ctrl+7");
  ASSERT_TRUE(loopUntil([&] { return recorder_->status == QVRecordStatusRecording; }));
  testenv::runMainLoop(1.0);
  key("ctrl+7");
  EXPECT_TRUE(loopUntil([&] { return recorder_->status == QVRecordStatusStopped; }));
}

TEST_F(SettingsLive, ATextWatermarkTypedDuringARecordingShowsInTheLaterFramesOnly) {
  testenv::TestWindow desktop(0, 0, 1920, 1080, 0x203040, "st-desktop", true);
  desktop.show();
  UserDefaults& d = UserDefaults::standard();
  d.setFloat(0.75f, "Watermark_center_x");
  d.setFloat(0.75f, "Watermark_center_y");
  d.setFloat(1.0f, "Watermark_scale");
  shared_->watermarkType = 0;
  shared_->isTimeTextWatermark = false;
  shared_->textWatermarkFont = compositor::watermarkFont("", 40);
  shared_->textWatermarkColor = QColor(Qt::white);
  shared_->watermarkAlpha = 1;
  shared_->watermarkTextString = std::string();
  SetsWindow& c = openSettings();
  c.window()->setFrameOrigin(ui::Point{20, 20});  // the bottom-left corner, away from the watermark
  testenv::runMainLoop(0.2);
  clickOnDisplay(*c.watermarkSettingsBtn);
  clickOnDisplay(*c.textWatermarkBtn);
  clickOnDisplay(*c.watermarkText);
  key("ctrl+a");
  key("BackSpace");
  ASSERT_TRUE(shared_->watermarkImage.ref()->isNull()) << "an empty text stamps nothing";

  ASSERT_NO_FATAL_FAILURE(startFullScreenRecording());
  testenv::runMainLoop(1.5);
  xdotool({"windowfocus", "--sync", std::to_string(c.window()->windowNumber())});
  clickOnDisplay(*c.watermarkText);
  xdotool({"type", "--delay", "30", "MMMM"});
  ASSERT_TRUE(loopUntil([&] { return *shared_->watermarkTextString.ref() == "MMMM"; }, 5));
  EXPECT_FALSE(shared_->watermarkImage.ref()->isNull());
  testenv::runMainLoop(1.5);
  const std::string path = stopRecording();

  const QImage early = decoded::pictureAt(path, 0.5);
  const QImage late = decoded::pictureAt(path, 100);
  ASSERT_FALSE(early.isNull());
  ASSERT_FALSE(late.isNull());
  // The watermark's centre: three quarters across, a quarter down.
  const QRect around(static_cast<int>(early.width() * 0.75) - 120, static_cast<int>(early.height() * 0.25) - 40, 240, 80);
  EXPECT_LT(whitePixels(early, around), 20);
  EXPECT_GT(whitePixels(late, around), 400);
  uitest::savePng(late, "screens/settings-watermarkrecorded-late-en.png");
}

TEST_F(SettingsLive, AWatermarkDraggedInThePlacementDialogIsRecordedThere) {
  testenv::TestWindow desktop(0, 0, 1920, 1080, 0x203040, "st-desktop", true);
  desktop.show();
  const std::string file = testenv::home() + "/red-mark.png";
  QImage red(100, 50, QImage::Format_ARGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(file)));
  shared_->watermarkType = 1;
  SetsWindow& c = openSettings();
  ASSERT_TRUE(c.useWatermarkImageFile(file));
  delegate_->settingAction(nullptr);  // not modal here: the dialog's window is driven from the test
  c.window()->orderOut();

  {
    dialogs::PreWatermarkWindowController dialog;
    ui::Window* w = dialog.window();
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(loopUntil([&] { return w->isVisible() && w->windowNumber() != 0; }, 5));
    testenv::runMainLoop(0.3);
    ui::View* rect = dialog.clipView->contentView();
    ASSERT_EQ(rect->frame(), ui::Rect(0, 0, 100, 50));
    // Dragged from inside the rectangle to the middle of the preview.
    const QPoint from = rootPoint(*rect, ui::Point{50, 25});
    const QPoint to = rootPoint(*dialog.imageView, ui::Point{297, 167});
    testenv::movePointer(from.x(), from.y());
    testenv::runMainLoop(0.1);
    xdotool({"mousedown", "1"});
    for (int i = 1; i <= 10; ++i) {
      xdotool({"mousemove", "--sync", std::to_string(from.x() + (to.x() - from.x()) * i / 10),
               std::to_string(from.y() + (to.y() - from.y()) * i / 10)});
      testenv::runMainLoop(0.03);
    }
    xdotool({"mouseup", "1"});
    testenv::runMainLoop(0.2);
    clickOnDisplay(*dialog.okBtn);
  }
  UserDefaults& d = UserDefaults::standard();
  EXPECT_NEAR(d.floatForKey("Watermark_center_x"), 0.5, 0.01);
  EXPECT_NEAR(d.floatForKey("Watermark_center_y"), 0.5, 0.01);
  EXPECT_NEAR(d.floatForKey("Watermark_scale"), 1, 0.001);

  ASSERT_NO_FATAL_FAILURE(startFullScreenRecording());
  testenv::runMainLoop(1.2);
  const std::string path = stopRecording();
  const QImage picture = decoded::pictureAt(path, 100);
  ASSERT_FALSE(picture.isNull());
  // 100 x 50 at the scale of the frame against the 594-point preview, centred.
  const double s = picture.width() / 594.0;
  const int cx = picture.width() / 2, cy = picture.height() / 2;
  auto isRed = [&](int x, int y) {
    const QRgb p = picture.pixel(x, y);
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
  };
  EXPECT_TRUE(isRed(cx, cy));
  EXPECT_TRUE(isRed(cx - static_cast<int>(45 * s), cy - static_cast<int>(20 * s)));
  EXPECT_FALSE(isRed(cx - static_cast<int>(60 * s), cy));
  EXPECT_FALSE(isRed(cx, cy + static_cast<int>(35 * s)));
}
