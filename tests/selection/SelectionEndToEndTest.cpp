// Screen recordings whose region is chosen on the overlay, on the test display with its compositing manager,
// driven with xdotool as a user drives them: the whole screen, a dragged area, a snapped window that another
// window covers and that moves, Escape, and the countdown's length. Each file is decoded: the frame size is the
// region's and the picture is what lay under it, with no trace of the overlay or its dimming. The same area
// recording and Escape started from the main window's own buttons end in the recordings list. The same cases run
// again with Qt scaling the display by 2 (test_selection_e2e_scale2): what is dragged, snapped and recorded are
// the same device pixels, while the overlay works in points.
#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "DecodedMedia.h"
#include "UiTest.h"
#include "MediaProbe.h"
#include "ServerGuard.h"
#include "engine/EncodeManager.h"
#include "kit/QVButton.h"
#include "platform/audio/AudioHardware.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/windowserver/WindowServer.h"
#include "selection/QVRecordScreenWindowController.h"
#include "state/LanguageManager.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "support/TestEnv.h"
#include "support/TestWindow.h"

namespace fs = std::filesystem;
using Controller = selection::QVRecordScreenWindowController;
using testenv::TestWindow;

namespace {

constexpr uint32_t kGreen = 0x20c040;
constexpr uint32_t kMagenta = 0xc020c0;
constexpr uint32_t kRed = 0xe02020;
constexpr uint32_t kGrey = 0x909090;

// The same colour within the recording pipeline's colour conversion (saturated colours move by up to 30 levels
// a channel): which part of the pattern it is. Dimming is checked on the pattern's grey patch.
bool near(QRgb p, uint32_t rgb, int tol = 40) {
  return std::abs(qRed(p) - int((rgb >> 16) & 0xff)) <= tol && std::abs(qGreen(p) - int((rgb >> 8) & 0xff)) <= tol &&
         std::abs(qBlue(p) - int(rgb & 0xff)) <= tol;
}

const auto* const kServerGuard = ::testing::AddGlobalTestEnvironment(new testaudio::ServerGuard);

// The screen's pixel at a root position, as the display shows it now.
QRgb screenPixel(int x, int y) {
  const windowserver::Image img = windowserver::imageOfScreenRect({double(x), double(y), 1, 1});
  return img.isNull() ? 0 : img.pixel(0, 0);
}

// The same neutral colour: the recording pipeline keeps greys, a 10 % veil would not.
bool sameGrey(QRgb decoded, QRgb screen) {
  return std::abs(qRed(decoded) - qRed(screen)) <= 5 && std::abs(qGreen(decoded) - qGreen(screen)) <= 5 &&
         std::abs(qBlue(decoded) - qBlue(screen)) <= 5;
}

using testenv::xdotool;
// The pointer to a root position (top-left origin); xdotool's --sync waits for a move, so none when it is there.
void pointerTo(int x, int y) {
  const auto at = windowserver::pointerLocation();
  if (at && at->x == x && at->y == y) return;
  xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

// The user drags the 380 x 290 area from (180, 130) to (560, 420) on the open overlay and confirms it.
void dragTheAreaAndConfirm() {
  pointerTo(180, 130);
  xdotool({"mousedown", "1"});
  pointerTo(400, 300);
  pointerTo(560, 420);
  xdotool({"mouseup", "1"});
  testenv::runMainLoop(0.3);
  xdotool({"key", "Return"});
}

// A rectangle of device pixels in the overlay's points.
ui::Rect points(const ui::Rect& px) {
  const double k = testenv::screenScale();
  return ui::Rect(px.origin.x / k, px.origin.y / k, px.size.width / k, px.size.height / k);
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Runs the main loop in short steps until the condition holds or the time is up.
bool loopUntil(const std::function<bool()>& cond, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!cond()) {
    if (Clock::now() > end) return false;
    testenv::runMainLoop(0.01);
  }
  return true;
}

std::vector<std::string> videos() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(testenv::home() + "/Videos", ec))
    if (e.is_regular_file()) out.push_back(e.path().string());
  return out;
}

class SelectionEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requireX11();
    testenv::requirePulse();
    uitest::ensureApplication();
    Controller::install();
    app = AppDelegate::sharedInstance();
    recorder = app->recordManager();
    app->fps = 25;
    app->framItemIndex = 1;
    app->isShowReverseTime = false;
    recorder->recordAudioType = QVRecordAudioTypeNone;
    pointerTo(1800, 1000);
  }
  void TearDown() override {
    if (!recorder) return;
    stop();
    recorder->captrueScreenInputEnable(false);
    testenv::runMainLoop(0.2);
  }
  // The stop as the record control makes it: the recorder stops, the recorded screen's controller goes.
  void stop() {
    if (recorder->status != QVRecordStatusStopped) recorder->stopRecording();
    recorder->clearRecordWindowControllerArray();
  }
  Controller* overlay() {
    auto& list = recorder->recordWindowControllerArray;
    return list.empty() ? nullptr : dynamic_cast<Controller*>(list.front().get());
  }
  // Opens the overlays the way a screen recording's start opens them, and waits until they are up.
  void openOverlays(unsigned long source) {
    recorder->recordVideoType = source;
    recorder->startRecordScreen();
    ASSERT_TRUE(loopUntil([&] { return overlay() && overlay()->window() && overlay()->window()->isVisible(); }, 3) ||
                source == QVRecordVideoTypeFullScreen);
    testenv::runMainLoop(0.3);
  }
  bool waitRecording(double seconds = 5) {
    return loopUntil([&] { return recorder->status == QVRecordStatusRecording; }, seconds);
  }
  // A green window with a magenta rectangle in its middle, at root (200, 150), 320 x 240.
  std::unique_ptr<TestWindow> showPattern(int x = 200, int y = 150) {
    auto window = std::make_unique<TestWindow>(x, y, 320, 240, kGreen, "st-selection-pattern");
    window->addRect(80, 60, 160, 120, kMagenta);
    window->addRect(16, 176, 48, 48, kGrey);
    window->show();
    EXPECT_TRUE(testenv::waitFor([x, y] {
      windowserver::Image img = windowserver::imageOfScreenRect({double(x), double(y), 320, 240});
      return !img.isNull() && (img.pixel(160, 120) & 0xffffff) == kMagenta;
    })) << "the pattern is not on the display";
    return window;
  }
  // The recording opens and its picture is width x height.
  static void expectVideoSize(const std::string& path, int width, int height) {
    const mediaprobe::Info info = mediaprobe::probe(path);
    ASSERT_TRUE(info.opened) << path << ": " << info.error;
    ASSERT_TRUE(info.video());
    EXPECT_EQ(info.video()->width, width);
    EXPECT_EQ(info.video()->height, height);
  }
  // The pattern of a window whose top-left corner lies at (x0, y0) of the picture.
  static void expectPattern(const QImage& picture, int x0, int y0) {
    auto at = [&](int x, int y) { return picture.pixel(x0 + x, y0 + y); };
    EXPECT_TRUE(near(at(160, 120), kMagenta)) << std::hex << at(160, 120);
    EXPECT_TRUE(near(at(15, 15), kGreen)) << std::hex << at(15, 15);
    EXPECT_TRUE(near(at(305, 225), kGreen)) << std::hex << at(305, 225);
    EXPECT_TRUE(near(at(85, 65), kMagenta)) << std::hex << at(85, 65);
    // Greys pass the pipeline unchanged: a 10 % veil would take 14 levels off this one.
    EXPECT_TRUE(sameGrey(at(40, 200), 0xff000000u | kGrey)) << "dimmed: " << std::hex << at(40, 200);
  }

  AppDelegate* app = nullptr;
  QVRecordManager* recorder = nullptr;
};

// The recordings list's paths, newest first.
std::vector<std::string> listedPaths() {
  const foundation::PlistValue list = foundation::readPlistFile(AppDelegate::plistPath());
  std::vector<std::string> out;
  if (list.type() != foundation::PlistValue::Type::Array) return out;
  for (const auto& e : list.toArray()) out.push_back(e.toDict().at("path").toString());
  return out;
}

// The real main window on the display, its controls clicked there with xdotool.
class MainWindowSelection : public SelectionEndToEnd {
 protected:
  void SetUp() override {
    testenv::requireX11();
    testenv::requirePulse();
    uitest::ensureApplication();
    Controller::install();
    AppDelegate::resetSharedInstanceForTesting();
    delegate_ = std::make_unique<AppDelegate>();
    ui::Application::shared()->setDelegate(delegate_.get());
    window_ = std::make_unique<HomeMainWindow>();
    window_->loadLayout(*delegate_);
    delegate_->setWindow(window_.get());
    window_->makeKeyAndOrderFront();
    ASSERT_TRUE(loopUntil([&] { return window_->windowNumber() != 0 && window_->isVisible(); }, 5));
    app = AppDelegate::sharedInstance();
    recorder = app->recordManager();
    pointerTo(1800, 1000);
    testenv::runMainLoop(0.3);
  }
  void TearDown() override {
    SelectionEndToEnd::TearDown();
    if (ui::Application* a = ui::Application::shared()) a->setDelegate(nullptr);
    window_.reset();
    delegate_.reset();
    AppDelegate::resetSharedInstanceForTesting();
  }
  void clickOnDisplay(ui::View& v) {
    const ui::Rect inWindow = v.convertRectToView(v.bounds(), nullptr);
    const QPoint qt = ui::Screen::pointToQt(window_->convertPointToScreen({inWindow.midX(), inWindow.midY()}));
    const testenv::RootPixel root = testenv::rootPixel(qt.x(), qt.y());
    pointerTo(root.x, root.y);
    testenv::runMainLoop(0.1);
    xdotool({"click", "1"});
  }
  // The area source, then the record button; answers once the overlay is up.
  void openOverlayFromTheWindow() {
    clickOnDisplay(*delegate_->customAreaBtn);
    ASSERT_TRUE(loopUntil([&] { return recorder->recordVideoType == QVRecordVideoTypeArea; }, 5))
        << "the source button did not take the click";
    testenv::runMainLoop(0.3);
    clickOnDisplay(*delegate_->recordBtn);
    ASSERT_TRUE(loopUntil([&] { return overlay() && overlay()->window() && overlay()->window()->isVisible(); }, 5))
        << "the record button did not open the overlay";
    testenv::runMainLoop(0.3);
  }

  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<HomeMainWindow> window_;
};

}  // namespace

TEST_F(SelectionEndToEnd, FullScreenRecordingIsTheWholeScreenEvenAndUndimmed) {
  const auto pattern = showPattern();
  const QRgb desktop = screenPixel(1000, 700);
  openOverlays(QVRecordVideoTypeFullScreen);
  ASSERT_TRUE(waitRecording());
  const std::string path = app->outputPath.get();
  testenv::runMainLoop(1.5);
  stop();

  ASSERT_NO_FATAL_FAILURE(expectVideoSize(path, 1918, 1078));
  const QImage picture = decoded::pictureAt(path, 1.0);
  ASSERT_EQ(picture.size(), QSize(1918, 1078));
  // The region's top-left is root (0, 2).
  expectPattern(picture, 200, 150 - 2);
  EXPECT_TRUE(sameGrey(picture.pixel(1000, 698), desktop)) << std::hex << picture.pixel(1000, 698) << " " << desktop;
}

// The hint "Press Esc to exit" while the user adjusts a dragged area: beside the bar when both fit in the
// selection's bottom edge, else outside the selection, never under the bar or a handle and never off the screen,
// in each language and at each scale (at 2 the same pixels are half as many points).
TEST_F(SelectionEndToEnd, TheEscapeHintIsNeverCoveredNorOffTheScreen) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;  // the drag, root pixels
    std::vector<int> languages;
    const char* picture;  // PNG state name, or none
  };
  const Case cases[] = {
      {"the 380 x 290 area", 180, 130, 560, 420, {0}, "selectedarea"},
      {"a narrow area", 700, 300, 900, 500, {0, 1, 2}, "narrowselection"},
      {"down to the screen's bottom edge", 700, 860, 900, 1079, {0}, "selectionatbottom"},
      {"as high as the screen", 700, 1, 900, 1079, {0}, nullptr},
  };
  const char* names[] = {"en", "zh-Hans", "zh-Hant"};
  const auto pattern = showPattern();
  const double k = testenv::screenScale();
  int shown = 0;
  for (const Case& c : cases) {
    for (int language : c.languages) {
      SCOPED_TRACE(std::string(c.name) + ", " + names[language]);
      foundation::UserDefaults::standard().setInteger(language, "AppLanguage");
      LanguageManager::setLanguage();
      openOverlays(QVRecordVideoTypeArea);
      pointerTo(c.x0, c.y0);
      xdotool({"mousedown", "1"});
      pointerTo((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
      pointerTo(c.x1, c.y1);
      xdotool({"mouseup", "1"});
      pointerTo(1800, 1000);
      testenv::runMainLoop(0.3);
      ASSERT_TRUE(overlay());
      QVClipView* view = overlay()->recordScreenView();
      ASSERT_TRUE(view && view->indicatorField() && view->indicatorView());
      // Within a point: Qt gives the pointer in whole points.
      EXPECT_NEAR(view->contentRect.size.width, (c.x1 - c.x0) / k, 1);
      EXPECT_NEAR(view->contentRect.size.height, (c.y1 - c.y0) / k, 1);
      const ui::TextField& hint = *view->indicatorField();
      EXPECT_EQ(hint.stringValue(), LanguageManager::localizedStringForKey("Press ESC key to exit"));
      const ui::Rect b = view->contentFrame();
      if (b.size.width < hint.frame().size.width) {
        EXPECT_TRUE(hint.isHidden()) << "narrower than its text: no hint";
      } else {
        ++shown;
        EXPECT_FALSE(hint.isHidden());
        const ui::Rect at = hint.frame();
        EXPECT_TRUE(view->bounds().containsRect(at)) << "off the screen: " << at.origin.x << "," << at.origin.y;
        EXPECT_FALSE(at.intersects(view->indicatorView()->frame())) << "under the bar";
        for (const ui::Rect& handle : NRCropBorderView::handleRects(b.size.width, b.size.height))
          EXPECT_FALSE(at.intersects(handle.offsetBy(b.origin.x, b.origin.y))) << "under a handle";
      }
      if (c.picture) {
        const windowserver::Image screen = windowserver::imageOfScreenRect({0, 0, 1920, 1080});
        ASSERT_FALSE(screen.isNull());
        const QRect around = QRect(c.x0 - 120, c.y0 - 80, c.x1 - c.x0 + 240, c.y1 - c.y0 + 160).intersected(QRect(0, 0, 1920, 1080));
        uitest::savePng(QImage(screen.data.data(), screen.width, screen.height, static_cast<qsizetype>(screen.bytesPerRow),
                               QImage::Format_ARGB32_Premultiplied)
                            .copy(around),
                        std::string("screens/overlay-") + c.picture + (k == 1 ? "" : "scale2") + "-" + names[language] + ".png");
      }
      xdotool({"key", "Escape"});
      ASSERT_TRUE(loopUntil([&] { return recorder->recordWindowControllerArray.empty(); }, 3));
      testenv::runMainLoop(0.2);
    }
  }
  EXPECT_GE(shown, 4);
  foundation::UserDefaults::standard().setInteger(0, "AppLanguage");
  LanguageManager::setLanguage();
}

// The record bar (size label, cancel and record buttons) at the dragged area's bottom right stays on the
// screen the area is on, wherever it is dragged: at each edge, narrow, in a corner, on the second of two screens;
// at a scale of 2 the same pixels (the _scale2 run). Read back where Qt placed the bar and what the display shows.
TEST_F(SelectionEndToEnd, TheRecordBarStaysOnTheSelectionsScreen) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;  // the drag, root pixels
    bool twoScreens;
    const char* picture;  // PNG state name, or none
  };
  const Case cases[] = {
      {"narrow at the left edge", 0, 400, 70, 600, false, "baratleftedge"},
      {"at the right edge", 1780, 400, 1919, 600, false, nullptr},
      {"at the top edge", 700, 0, 900, 150, false, nullptr},
      {"at the bottom edge", 700, 950, 900, 1079, false, "baratbottomedge"},
      {"narrow in the bottom-left corner", 0, 930, 70, 1079, false, "barinbottomleftcorner"},
      {"narrow at the left edge of the second screen", 960, 400, 1030, 600, true, "baratsecondscreen"},
  };
  const double k = testenv::screenScale();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<testenv::TwoScreens> screens;
    if (c.twoScreens) {
      screens.emplace();
      ASSERT_TRUE(screens->ok());
      ASSERT_TRUE(loopUntil([&] { return recorder->env.screens && recorder->env.screens().size() == 2; }, 5));
    }
    const QRect screen = c.twoScreens ? QRect(960, 0, 960, 1080) : QRect(0, 0, 1920, 1080);
    openOverlays(QVRecordVideoTypeArea);
    pointerTo(c.x0, c.y0);
    xdotool({"mousedown", "1"});
    pointerTo((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
    pointerTo(c.x1, c.y1);
    xdotool({"mouseup", "1"});
    pointerTo(screen.center().x(), 1070);
    testenv::runMainLoop(0.3);
    // The overlay of the screen the area was dragged on.
    QVClipView* view = nullptr;
    for (const auto& controller : recorder->recordWindowControllerArray) {
      auto* overlay = dynamic_cast<Controller*>(controller.get());
      if (overlay && overlay->screen && overlay->screen->frame.x == screen.x()) view = overlay->recordScreenView();
    }
    ASSERT_TRUE(view && view->indicatorView());
    ASSERT_GT(view->contentRect.size.width, 0) << "the drag made no selection";
    // The selection begins where the drag began, also on the screen's first row or column.
    const ui::Rect sel = view->contentRect;
    const ui::Point begin{(c.x0 - screen.x()) / k, (1080 - c.y0) / k};
    EXPECT_TRUE(begin.x >= sel.minX() - 1 && begin.x <= sel.maxX() + 1 && begin.y >= sel.minY() - 1 && begin.y <= sel.maxY() + 1)
        << "the selection " << sel.origin.x << "," << sel.origin.y << " " << sel.size.width << "x" << sel.size.height
        << " is not where the drag began";
    const QWidget* bar = view->indicatorView()->widget();
    ASSERT_TRUE(bar && bar->isVisible());
    const QPoint topLeft = bar->mapToGlobal(QPoint(0, 0));
    const testenv::RootPixel at = testenv::rootPixel(topLeft.x(), topLeft.y());
    const QRect onRoot(at.x, at.y, static_cast<int>(std::lround(bar->width() * k)), static_cast<int>(std::lround(bar->height() * k)));
    EXPECT_TRUE(screen.contains(onRoot)) << "the bar at " << onRoot.x() << "," << onRoot.y() << " " << onRoot.width() << "x"
                                         << onRoot.height();
    // The display shows the bar there: its white label and buttons.
    const windowserver::Image shown = windowserver::imageOfScreenRect({0, 0, 1920, 1080});
    ASSERT_FALSE(shown.isNull());
    int white = 0;
    for (int y = std::max(0, onRoot.top()); y <= std::min(1079, onRoot.bottom()); ++y)
      for (int x = std::max(0, onRoot.left()); x <= std::min(1919, onRoot.right()); ++x)
        if (qRed(shown.pixel(x, y)) > 220 && qGreen(shown.pixel(x, y)) > 220 && qBlue(shown.pixel(x, y)) > 220) ++white;
    EXPECT_GT(white, 20) << "no bar on the display";
    if (c.picture) {
      const QRect around = QRect(c.x0 - 360, c.y0 - 120, c.x1 - c.x0 + 720, c.y1 - c.y0 + 240).intersected(QRect(0, 0, 1920, 1080));
      uitest::savePng(QImage(shown.data.data(), shown.width, shown.height, static_cast<qsizetype>(shown.bytesPerRow),
                             QImage::Format_ARGB32_Premultiplied)
                          .copy(around),
                      std::string("screens/overlay-") + c.picture + (k == 1 ? "" : "scale2") + "-en.png");
    }
    xdotool({"key", "Escape"});
    ASSERT_TRUE(loopUntil([&] { return recorder->recordWindowControllerArray.empty(); }, 3));
    testenv::runMainLoop(0.2);
  }
}

TEST_F(SelectionEndToEnd, DraggedAreaRecordsWhatLayUnderIt) {
  const auto pattern = showPattern();
  const QRgb desktop = screenPixel(190, 140);
  openOverlays(QVRecordVideoTypeArea);
  pointerTo(180, 130);
  xdotool({"mousedown", "1"});
  pointerTo(400, 300);
  testenv::runMainLoop(0.2);
  ASSERT_TRUE(overlay());
  EXPECT_FALSE(overlay()->recordScreenView()->cursorpointView()->isHidden()) << "the magnifier while dragging";
  pointerTo(560, 420);
  xdotool({"mouseup", "1"});
  testenv::runMainLoop(0.3);
  ASSERT_TRUE(overlay());
  EXPECT_TRUE(overlay()->recordScreenView()->cursorpointView()->isHidden()) << "no magnifier once selected";
  EXPECT_EQ(overlay()->recordScreenView()->contentRect, points(ui::Rect(180, 1080 - 420, 380, 290)));
  ASSERT_TRUE(overlay()->recordScreenView()->frameTextField());
  EXPECT_EQ(overlay()->recordScreenView()->frameTextField()->title(), "378x288") << "the size label: what is recorded";
  // The display as the user sees it while selecting: the desktop dimmed through the compositing manager.
  const windowserver::Image shown = windowserver::imageOfScreenRect({0, 0, 1920, 1080});
  ASSERT_FALSE(shown.isNull());
  uitest::savePng(QImage(shown.data.data(), shown.width, shown.height, static_cast<qsizetype>(shown.bytesPerRow),
                         QImage::Format_ARGB32_Premultiplied)
                      .copy(),
                  testenv::screenScale() == 1 ? "screens/overlay-selectingondisplay-en.png"
                                              : "screens/overlay-selectingondisplayscale2-en.png");
  EXPECT_TRUE(sameGrey(shown.pixel(190, 140), desktop)) << "undimmed inside the selection";
  EXPECT_LT(qRed(shown.pixel(1000, 700)), qRed(desktop) * 0.6) << "dimmed outside it";
  xdotool({"key", "Return"});
  ASSERT_TRUE(waitRecording());
  pointerTo(1800, 1000);
  // The region is cut out of the overlay: there the overlay does not exist on the display.
  ASSERT_TRUE(overlay() && overlay()->window()->shapeRegion());
  const ui::Rect region = overlay()->selectedRegion;
  EXPECT_EQ(region, ui::Rect(180, 660, 378, 288));
  for (const ui::Rect& shown : *overlay()->window()->shapeRegion()) EXPECT_FALSE(shown.intersects(points(region)));
  const std::string path = app->outputPath.get();
  testenv::runMainLoop(1.5);
  stop();

  ASSERT_NO_FATAL_FAILURE(expectVideoSize(path, 378, 288));
  const QImage picture = decoded::pictureAt(path, 1.0);
  ASSERT_EQ(picture.size(), QSize(378, 288));
  // The region: root x 180..558, y 132..420; no dashed border, bar or veil in it.
  expectPattern(picture, 20, 18);
  // Where the magnifier's cross was while dragging: the window's magenta.
  EXPECT_TRUE(near(picture.pixel(400 - 180, 300 - 132), kMagenta)) << std::hex << picture.pixel(220, 168);
  EXPECT_TRUE(sameGrey(picture.pixel(10, 8), desktop)) << std::hex << picture.pixel(10, 8) << " " << desktop;
}

TEST_F(SelectionEndToEnd, SnappedWindowIsRecordedWholeWhenCoveredAndFollowedWhenMoved) {
  const auto pattern = showPattern();
  openOverlays(QVRecordVideoTypeWindow);
  pointerTo(300, 200);
  testenv::runMainLoop(0.3);
  EXPECT_EQ(app->selectedWindowNumber, static_cast<long>(pattern->id()));
  xdotool({"click", "1"});
  ASSERT_TRUE(waitRecording());
  pointerTo(1800, 1000);
  const std::string path = app->outputPath.get();
  testenv::runMainLoop(1.0);
  // Another window over half of it, then the window moves.
  TestWindow cover(360, 200, 300, 150, kRed, "st-selection-cover");
  cover.show();
  testenv::runMainLoop(1.0);
  pattern->moveTo(900, 500);
  testenv::runMainLoop(1.0);
  stop();

  ASSERT_NO_FATAL_FAILURE(expectVideoSize(path, 320, 240));
  for (double t : {0.5, 1.6, 2.7}) {
    SCOPED_TRACE(t);
    const QImage picture = decoded::pictureAt(path, t);
    ASSERT_EQ(picture.size(), QSize(320, 240));
    expectPattern(picture, 0, 0);
    EXPECT_FALSE(near(picture.pixel(250, 100), kRed)) << "the covering window is not in the picture";
  }
}

// The first pointer move on a new overlay picks the window under it, also when it goes back to where the pointer
// last was on one of the program's windows: the toolkit drops a move to the place it saw last, and it saw none of
// the moves over other programs in between (as after a window recording, the pointer moved away and back).
TEST_F(SelectionEndToEnd, TheFirstMoveOnANewOverlayPicksTheWindowUnderIt) {
  const auto pattern = showPattern();
  for (unsigned long source : {QVRecordVideoTypeWindow, QVRecordVideoTypeArea}) {
    SCOPED_TRACE(source == QVRecordVideoTypeWindow ? "window source" : "area source");
    // The pointer rests on the pattern on one overlay, which closes; the pointer goes over the bare desktop.
    openOverlays(QVRecordVideoTypeWindow);
    pointerTo(300, 200);
    ASSERT_TRUE(loopUntil([&] { return app->selectedWindowNumber == static_cast<long>(pattern->id()); }, 3));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(loopUntil([&] { return recorder->recordWindowControllerArray.empty(); }, 3));
    pointerTo(1500, 900);
    testenv::runMainLoop(0.3);
    openOverlays(source);
    ASSERT_TRUE(overlay());
    EXPECT_TRUE(loopUntil([&] { return app->selectedWindowNumber == 0; }, 2)) << "the bare desktop under the pointer";
    // One move, back to where the pointer was.
    pointerTo(300, 200);
    EXPECT_TRUE(loopUntil([&] { return app->selectedWindowNumber == static_cast<long>(pattern->id()); }, 3))
        << "the move was lost: " << app->selectedWindowNumber.load();
    EXPECT_EQ(overlay()->recordScreenView()->contentRect, points(ui::Rect(200, 1080 - 390, 320, 240)));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(loopUntil([&] { return recorder->recordWindowControllerArray.empty(); }, 3));
    pointerTo(1500, 900);
  }
}

// A window of odd size: the recorder rounds its bounds down to even pixels, and the size label says so before
// the click.
TEST_F(SelectionEndToEnd, TheWindowSizeLabelReadsTheRecordedSize) {
  TestWindow odd(200, 150, 501, 301, 0x3070d0, "st-selection-odd");
  odd.show();
  ASSERT_TRUE(testenv::waitFor([] { return (screenPixel(450, 300) & 0xffffff) == 0x3070d0; }));
  openOverlays(QVRecordVideoTypeWindow);
  pointerTo(300, 200);
  testenv::runMainLoop(0.3);
  ASSERT_EQ(app->selectedWindowNumber, static_cast<long>(odd.id()));
  ASSERT_TRUE(overlay() && overlay()->recordScreenView()->frameTextField());
  EXPECT_EQ(overlay()->recordScreenView()->frameTextField()->title(), "500x300");
  testenv::runMainLoop(0.2);
  const windowserver::Image shown = windowserver::imageOfScreenRect({0, 0, 1920, 1080});
  ASSERT_FALSE(shown.isNull());
  uitest::savePng(QImage(shown.data.data(), shown.width, shown.height, static_cast<qsizetype>(shown.bytesPerRow),
                         QImage::Format_ARGB32_Premultiplied)
                      .copy(100, 80, 720, 440),
                  testenv::screenScale() == 1 ? "screens/overlay-windowsource-en.png" : "screens/overlay-windowsourcescale2-en.png");
  xdotool({"click", "1"});
  ASSERT_TRUE(waitRecording());
  pointerTo(1800, 1000);
  const std::string path = app->outputPath.get();
  testenv::runMainLoop(1.0);
  stop();
  ASSERT_NO_FATAL_FAILURE(expectVideoSize(path, 500, 300));
}

// The magnifier's snapshot of the desktop leaves out the program's own full-screen windows, measured in the
// screen's device pixels as the window list gives them.
TEST_F(SelectionEndToEnd, TheMagnifierSnapshotLeavesOutTheProgramsFullScreenWindow) {
  const auto pattern = showPattern();
  TestWindow cover(0, 0, 1920, 1080, kRed, "Screentake");
  cover.show();
  ASSERT_TRUE(testenv::waitFor([] { return (screenPixel(360, 270) & 0xffffff) == kRed; }));
  openOverlays(QVRecordVideoTypeArea);
  ASSERT_TRUE(overlay());
  const QVClipView& v = *overlay()->recordScreenView();
  const auto& kept = v.desktopElements();
  EXPECT_EQ(std::find(kept.begin(), kept.end(), cover.id()), kept.end()) << "titled like the program, screen-sized";
  EXPECT_NE(std::find(kept.begin(), kept.end(), pattern->id()), kept.end());
  // The pattern's magenta middle, root (360, 270), in the snapshot's one pixel per point.
  const double k = testenv::screenScale();
  ASSERT_FALSE(v.screenImageRef().isNull());
  EXPECT_EQ(v.screenImageRef().pixel(static_cast<int>(360 / k), static_cast<int>(270 / k)) & 0xffffff, kMagenta);
  xdotool({"key", "Escape"});
  EXPECT_TRUE(loopUntil([&] { return recorder->recordWindowControllerArray.empty(); }, 3));
}

TEST_F(SelectionEndToEnd, EscapeCancelsWithNoFile) {
  const auto before = videos();
  openOverlays(QVRecordVideoTypeArea);
  ASSERT_TRUE(overlay());
  pointerTo(300, 200);
  xdotool({"key", "Escape"});
  EXPECT_TRUE(loopUntil([&] { return recorder->recordWindowControllerArray.empty(); }, 3));
  testenv::runMainLoop(0.5);
  EXPECT_EQ(recorder->status, QVRecordStatusStopped);
  EXPECT_EQ(videos(), before);
  EXPECT_FALSE(fs::exists(AppDelegate::plistPath()) && fs::file_size(AppDelegate::plistPath()) > 200)
      << "no list entry";
}

TEST_F(SelectionEndToEnd, CountdownPrecedesTheStartByItsLength) {
  for (int length : {3, 5}) {
    SCOPED_TRACE(length);
    foundation::UserDefaults::standard().setInteger(length, "RECORDTIME_DURATION");
    app->isShowReverseTime = true;
    const auto opened = Clock::now();
    openOverlays(QVRecordVideoTypeFullScreen);
    ASSERT_TRUE(overlay());
    QVClipView* view = overlay()->recordScreenView();
    CircleCounterView* ring = nullptr;
    ASSERT_TRUE(loopUntil(
        [&] {
          ring = CircleDownCounter::circleViewInView(*view->contentView());
          return ring && ring->imageView()->image() && ring->imageView()->image().name() == std::to_string(length);
        },
        3))
        << "the first digit shows";
    // The countdown's end is when the recorder begins its start (the shared `recording` flag, watched from a
    // second thread): the start's own work, slow under a sanitizer, is not part of the countdown.
    ASSERT_FALSE(app->recording);
    const auto shown = Clock::now();
    std::atomic<bool> watching{true};
    std::atomic<double> began{-1}, sinceOpened{-1};
    std::thread watch([&] {
      while (watching && !app->recording) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (app->recording) {
        began = since(shown);
        sinceOpened = since(opened);
      }
    });
    const bool started = waitRecording(length + 2);
    watching = false;
    watch.join();
    ASSERT_TRUE(started);
    // This loop sees the digit late on a loaded machine, and a sanitizer's main loop runs the ticks late: the
    // countdown lasts at least its length from the opening, and at most about its length after the digit was
    // seen.
    EXPECT_GE(sinceOpened, length);
    EXPECT_LE(began, length + (testenv::kSanitizerBuild ? 1.0 : 0.3));
    if (!testenv::kSanitizerBuild) { EXPECT_GE(began, length - 0.3); }
    stop();
    testenv::runMainLoop(0.3);
  }
}

TEST_F(MainWindowSelection, DraggedAreaFromTheRecordButtonIsRecordedAndListed) {
  const auto pattern = showPattern();
  openOverlayFromTheWindow();
  dragTheAreaAndConfirm();
  ASSERT_TRUE(waitRecording());
  pointerTo(1800, 1000);
  const std::string path = app->outputPath.get();
  // Two seconds of recorded time by the encoder's count, however slowly the machine runs.
  EXPECT_TRUE(loopUntil([&] { return recorder->encodeManager()->countRecordedDuration() >= 2000; }, 20));
  // The stop as the record button makes it.
  uitest::click(*delegate_->recordBtn);
  ASSERT_TRUE(loopUntil([&] { return recorder->status == QVRecordStatusStopped; }, 5));
  EXPECT_TRUE(recorder->recordWindowControllerArray.empty());

  const std::vector<std::string> listed = listedPaths();
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), path);
  ASSERT_NO_FATAL_FAILURE(expectVideoSize(path, 378, 288));
  const QImage picture = decoded::pictureAt(path, 1.0);
  ASSERT_EQ(picture.size(), QSize(378, 288));
  expectPattern(picture, 20, 18);
}

TEST_F(MainWindowSelection, EscapeOnTheOverlayLeavesNoFileAndNoListEntry) {
  const auto before = videos();
  const auto listed = listedPaths();
  openOverlayFromTheWindow();
  pointerTo(300, 200);
  xdotool({"key", "Escape"});
  EXPECT_TRUE(loopUntil([&] { return recorder->recordWindowControllerArray.empty(); }, 5));
  testenv::runMainLoop(0.5);
  EXPECT_EQ(recorder->status, QVRecordStatusStopped);
  EXPECT_EQ(videos(), before);
  EXPECT_EQ(listedPaths(), listed);
}

// Without a compositing manager the overlay cannot be see-through: once the region is confirmed it keeps only
// the region's border, so the live desktop shows around it (a window outside the region changes colour and the
// screen shows it), and the recording is still what lay under the region.
TEST_F(SelectionEndToEnd, WithoutACompositorTheDesktopAroundTheRegionStaysLive) {
  testenv::WithoutCompositor noCompositor;
  ASSERT_TRUE(noCompositor.stopped()) << "the test environment runs xcompmgr";
  ASSERT_TRUE(loopUntil([] { return !ui::Window::compositingManagerRunning(); }, 5));
  const auto pattern = showPattern();
  TestWindow outside(1000, 600, 200, 150, kRed, "st-selection-outside");
  outside.show();
  openOverlays(QVRecordVideoTypeArea);
  dragTheAreaAndConfirm();
  ASSERT_TRUE(waitRecording());
  pointerTo(1800, 1000);
  const std::string path = app->outputPath.get();
  testenv::runMainLoop(0.5);
  outside.addRect(0, 0, 200, 150, 0x2040e0);
  EXPECT_TRUE(loopUntil([] { return (screenPixel(1100, 675) & 0xffffff) == 0x2040e0; }, 3))
      << "the screen shows " << std::hex << screenPixel(1100, 675) << " where the window turned blue";
  testenv::runMainLoop(1.0);
  stop();
  ASSERT_NO_FATAL_FAILURE(expectVideoSize(path, 378, 288));
  const QImage picture = decoded::pictureAt(path, 1.0);
  ASSERT_EQ(picture.size(), QSize(378, 288));
  expectPattern(picture, 20, 18);
}

// Without a compositing manager a window's pixels come from the screen: the overlay above it, whose cut-out is
// the region, hides nothing of it.
TEST_F(SelectionEndToEnd, WindowRecordingWithoutACompositorIsTheWindow) {
  testenv::WithoutCompositor noCompositor;
  ASSERT_TRUE(noCompositor.stopped()) << "the test environment runs xcompmgr";
  ASSERT_TRUE(loopUntil([] { return !ui::Window::compositingManagerRunning(); }, 5));
  const auto pattern = showPattern();
  openOverlays(QVRecordVideoTypeWindow);
  pointerTo(300, 200);
  testenv::runMainLoop(0.3);
  EXPECT_EQ(app->selectedWindowNumber, static_cast<long>(pattern->id()));
  xdotool({"click", "1"});
  ASSERT_TRUE(waitRecording());
  pointerTo(1800, 1000);
  const std::string path = app->outputPath.get();
  testenv::runMainLoop(1.5);
  stop();
  ASSERT_NO_FATAL_FAILURE(expectVideoSize(path, 320, 240));
  const QImage picture = decoded::pictureAt(path, 1.0);
  ASSERT_EQ(picture.size(), QSize(320, 240));
  expectPattern(picture, 0, 0);
}
