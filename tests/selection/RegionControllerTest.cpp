// The record-region controller as the recorder drives it, on a stand-in screen and window list: snapping with
// the window's number and name, Escape and Return, the confirmation, the countdown and the start that follows,
// a region too small to record, and a PNG of the countdown over the overlay.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>

#include "UiTest.h"
#include "engine/EncodeManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TextField.h"
#include "selection/QVRecordScreenWindowController.h"
#include "state/AppDelegate.h"
#include "support/FakeAudioHardware.h"
#include "support/TestEnv.h"

using foundation::PlistDict;
using foundation::PlistValue;
using foundation::UserDefaults;
using Controller = selection::QVRecordScreenWindowController;

namespace {

PlistDict entry(int64_t number, const char* name, int layer, double x, double y, double w, double h) {
  return {{"kCGWindowNumber", PlistValue(number)}, {"kCGWindowName", PlistValue(name)},
          {"kCGWindowLayer", PlistValue(int64_t{layer})},
          {"kCGWindowBounds", PlistValue(PlistDict{{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}})}};
}

class RegionControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.table = {FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone"), FakeAudioHardware::loopback(3),
                   FakeAudioHardware::output(4, "Built-in Output", "BuiltinOutput")};
    AppDelegate::resetSharedInstanceForTesting();
    UserDefaults::standard().removeObjectForKey("RECORDTIME_DURATION");
    app = AppDelegate::sharedInstance();
    recorder = app->recordManager();
    ScreenDescription screen;
    screen.displayID = 7;
    screen.frame = {0, 0, 1920, 1080};
    recorder->env.screens = [screen] { return std::vector<ScreenDescription>{screen}; };
    recorder->env.onScreenWindowList = [this] { return windows; };
    recorder->env.showAlert = [this](const std::string& m) { alerts.push_back(m); };
    Controller::install();
    Controller::mouseLocation = [this] { return pointer; };
  }
  void TearDown() override {
    if (recorder->status != QVRecordStatusStopped) recorder->stopRecording();
    recorder->clearRecordWindowControllerArray();
    uitest::drain();
    Controller::mouseLocation = [] { return ui::Event::mouseLocation(); };
    AppDelegate::resetSharedInstanceForTesting();
  }
  Controller* open(unsigned long source) {
    recorder->recordVideoType = source;
    recorder->readyToRecordScreen();
    if (recorder->recordWindowControllerArray.size() != 1) return nullptr;
    return dynamic_cast<Controller*>(recorder->recordWindowControllerArray.front().get());
  }
  static void key(uint16_t code) {
    ui::Event e;
    e.type = ui::EventType::KeyDown;
    e.keyCode = code;
    ui::EventMonitor::runLocalMonitors(e);
  }

  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
  AppDelegate* app = nullptr;
  QVRecordManager* recorder = nullptr;
  std::vector<PlistDict> windows = {entry(11, "Menu bar", 24, 0, 0, 1920, 24),
                                    entry(12, "Document", 0, 100, 10, 801, 601),
                                    entry(13, "Tiny", 0, 1500, 900, 3, 3)};
  ui::Point pointer{500, 700};
  std::vector<std::string> alerts;
};

}  // namespace

TEST_F(RegionControllerTest, HoverSnapsToTheWindowUnderThePointerAndEscapeClosesEverything) {
  Controller* c = open(QVRecordVideoTypeArea);
  ASSERT_TRUE(c);
  EXPECT_EQ(app->recordWC, c);
  ASSERT_TRUE(c->window() && c->window()->isVisible());
  EXPECT_EQ(c->window()->level(), 1020);
  QVClipView* view = c->recordScreenView();
  EXPECT_EQ(view->contentRect, ui::Rect(0, 0, 1920, 1080)) << "the whole screen first";
  EXPECT_EQ(c->lastWindowRect, ui::Rect(0, 0, 1920, 1080));
  ASSERT_TRUE(view->layer()->backgroundColor());
  EXPECT_DOUBLE_EQ(view->layer()->backgroundColor()->alphaComponent(), 0.4) << "a grey veil until the first hover";

  struct Case { const char* name; ui::Point p; ui::Rect rect; int64_t number; std::string title; };
  const Case cases[] = {
      {"the document, 801 x 601 made 800 x 600", {500, 700}, {100, 469, 800, 600}, 12, "Document"},
      {"the menu bar above the document", {500, 1065}, {100, 469, 800, 600}, 12, "Document"},
      {"bare desktop: the whole screen", {1200, 200}, {0, 0, 1920, 1080}, 0, "Desktop"},
  };
  for (const auto& k : cases) {
    pointer = k.p;
    view->handleMouseMoved(nullptr);
    EXPECT_EQ(view->contentRect, k.rect) << k.name;
    EXPECT_EQ(app->selectedWindowNumber, k.number) << k.name;
    EXPECT_EQ(app->selectedWindowName.get(), k.title) << k.name;
    EXPECT_EQ(recorder->screenNumber(), 7) << k.name;
  }
  EXPECT_TRUE(view->haveSetClearColor);
  EXPECT_EQ(view->layer()->backgroundColor()->alphaComponent(), 0);

  key(ui::KeyCode::Escape);
  EXPECT_TRUE(recorder->recordWindowControllerArray.empty());
  EXPECT_EQ(app->recordWC, nullptr) << "no reference to a controller that has gone";
  uitest::drain(50);
  EXPECT_EQ(recorder->status, QVRecordStatusStopped);
}

TEST_F(RegionControllerTest, ReturnConfirmsThenTheCountdownPrecedesTheStart) {
  app->isShowReverseTime = true;
  app->fps = 25;
  app->framItemIndex = 0;
  Controller* c = open(QVRecordVideoTypeArea);
  ASSERT_TRUE(c);
  QVClipView* view = c->recordScreenView();
  view->handleMouseMoved(nullptr);
  key(ui::KeyCode::Return);
  EXPECT_TRUE(recorder->isDisableChangeScreen);
  EXPECT_EQ(c->eventMonitor, 0u);
  EXPECT_TRUE(c->window()->ignoresMouseEvents());
  EXPECT_EQ(c->selectedRegion, ui::Rect(100, 470, 798, 598));
  EXPECT_TRUE(view->cropBorderView()->hideHandleRect());
  EXPECT_EQ(view->cropBorderView()->borderColor(), ui::Color::cyanColor());
  EXPECT_TRUE(view->indicatorField()->isHidden());
  EXPECT_EQ(recorder->timing.lock()->exceptWinodwArray.size(), 1u);
  // Frozen: neither the pointer nor Return change anything now.
  pointer = {1200, 200};
  view->handleMouseMoved(nullptr);
  EXPECT_EQ(view->contentRect, ui::Rect(100, 469, 800, 600));

  uitest::drain(400);  // the fade
  EXPECT_NEAR(view->overlayAlpha(), 0.1, 1e-9);
  EXPECT_FALSE(view->indicatorView()) << "the bar goes when the countdown starts";
  CircleCounterView* ring = CircleDownCounter::circleViewInView(*view->contentView());
  ASSERT_TRUE(ring) << "a 3-second ring without a stored length";
  EXPECT_EQ(ring->frame().size, ui::Size({200, 200}));
  EXPECT_FLOAT_EQ(ring->timeLeft(), 4);
  EXPECT_EQ(recorder->status, QVRecordStatusStopped) << "not before the countdown's end";

  // The countdown as it shows its first digit, over a desktop.
  QImage desk(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  desk.fill(QColor(90, 130, 170));
  QPainter p(&desk);
  p.fillRect(100, 10, 801, 601, QColor(240, 240, 240));
  p.fillRect(100, 10, 801, 30, QColor(60, 60, 70));
  p.end();
  view->setDesktopSnapshot(ui::Image::fromQImage(desk));
  ring->updateTime();
  EXPECT_EQ(ring->imageView()->image().name(), "3");
  uitest::savePng(uitest::render(*c->window()), "screens/overlay-countdown-en.png");

  for (int i = 0; i < 60 && recorder->status == QVRecordStatusStopped; ++i) uitest::drain(100);
  ASSERT_EQ(recorder->status, QVRecordStatusRecording);
  EXPECT_EQ(c->status, QVRecordStatusRecording);
  EncodeManager* encoder = recorder->encodeManager();
  EXPECT_EQ(encoder->fps, 25);
  EXPECT_EQ(encoder->videoBitrate, 8000);
  EXPECT_EQ(encoder->imageSize.get().width, 798);
  EXPECT_EQ(encoder->imageSize.get().height, 598);
  EXPECT_EQ(recorder->captureRect(), (Rect{100, 470, 798, 598}));
  EXPECT_EQ(std::filesystem::path(app->outputPath.get()).extension(), ".mp4");
  EXPECT_EQ(c->timerDuration, nullptr) << "with a countdown the labels follow the per-second update alone";
  recorder->stopRecording();
}

TEST_F(RegionControllerTest, ARegionTooSmallIsRefusedBeforeTheEncoderStarts) {
  app->isShowReverseTime = false;
  Controller* c = open(QVRecordVideoTypeWindow);
  ASSERT_TRUE(c);
  pointer = {1501, 1080 - 901};
  c->recordScreenView()->handleMouseMoved(nullptr);
  EXPECT_EQ(app->selectedWindowNumber, 13);
  key(ui::KeyCode::Return);
  for (int waited = 0; alerts.empty() && waited < 5000; waited += 20) uitest::drain(20);
  EXPECT_EQ(recorder->status, QVRecordStatusStopped);
  EXPECT_TRUE(recorder->recordWindowControllerArray.empty()) << "the overlay closed";
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("too small"), std::string::npos) << alerts[0];
}

TEST_F(RegionControllerTest, FullScreenConfirmsItselfAndStartsWithoutCountdown) {
  app->isShowReverseTime = false;
  ui::TextField timeLabel, sizeLabel, audioSizeLabel;
  app->recordCurrentTimelabel = &timeLabel;
  app->recordFileSizelabel = &sizeLabel;
  app->audioFileSizeLabel = &audioSizeLabel;
  Controller* c = open(QVRecordVideoTypeFullScreen);
  ASSERT_TRUE(c);
  EXPECT_TRUE(recorder->isDisableChangeScreen) << "confirmed at once";
  EXPECT_EQ(c->selectedRegion, ui::Rect(0, 0, 1918, 1078));
  for (int i = 0; i < 20 && recorder->status == QVRecordStatusStopped; ++i) uitest::drain(50);
  ASSERT_EQ(recorder->status, QVRecordStatusRecording);
  EXPECT_TRUE(recorder->recordWindowControllerArray.empty()) << "the full-screen overlay leaves the list";
  EXPECT_EQ(recorder->encodeManager()->imageSize.get().width, 1918);
  EXPECT_EQ(recorder->encodeManager()->imageSize.get().height, 1078);
  // The label timer runs on the direct path, and keeps its controller for as long as the recording.
  uitest::drain(700);
  EXPECT_EQ(app->recordWC, c);
  EXPECT_EQ(timeLabel.stringValue(), "00:00:00");
  EXPECT_NE(sizeLabel.stringValue().find(" MB / "), std::string::npos) << sizeLabel.stringValue();
  EXPECT_EQ(audioSizeLabel.stringValue(), sizeLabel.stringValue());
  recorder->stopRecording();
  timeLabel.setStringValue("00:00:00");
  sizeLabel.setStringValue("");
  uitest::drain(700);
  EXPECT_EQ(sizeLabel.stringValue(), "") << "the timer's tick after the stop changes nothing";
  EXPECT_EQ(app->recordWC, nullptr) << "and the controller is gone";
  app->recordCurrentTimelabel = app->recordFileSizelabel = app->audioFileSizeLabel = nullptr;
}
