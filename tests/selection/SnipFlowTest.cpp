// The snip flow on the test display, driven with xdotool: the manager opens an overlay per screen once,
// Escape ends the snip everywhere and a new one starts afresh; hovering picks the window under the pointer and
// a click takes the picture of that window alone (the window covering it left out), 5 points in from the
// selection; a dragged rectangle shows the toolbar, whose OK takes the rectangle with every window. A PNG of
// the snip overlay with its toolbar.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "UiTest.h"
#include "kit/QVButton.h"
#include "platform/ui/Screen.h"
#include "platform/windowserver/WindowServer.h"
#include "selection/QVClipScreenManager.h"
#include "state/AppDelegate.h"
#include "support/FakeAudioHardware.h"
#include "support/TestEnv.h"
#include "support/TestWindow.h"

using testenv::TestWindow;

namespace {

constexpr uint32_t kGreen = 0x20c040, kMagenta = 0xc020c0, kRed = 0xe02020;

void pointerTo(int x, int y) {
  const auto at = windowserver::pointerLocation();
  if (at && at->x == x && at->y == y) return;
  testenv::xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

bool loopUntil(const std::function<bool()>& cond, double seconds = 3) {
  return testenv::waitFor([&] {
    testenv::runMainLoop(0.02);
    return cond();
  }, seconds);
}

// A pixel of the image's own grid: a picture of the screen has one per device pixel.
uint32_t rgb(const ui::Image& img, int x, int y) {
  return img.toQImage(img.pixelsWide() / img.size().width).pixel(x, y) & 0xffffff;
}

// The screen's pixels now, root coordinates.
QImage screenNow() {
  const windowserver::Image shown = windowserver::imageOfScreenRect({0, 0, 1920, 1080});
  return QImage(shown.data.data(), shown.width, shown.height, static_cast<qsizetype>(shown.bytesPerRow),
                QImage::Format_ARGB32_Premultiplied)
      .copy();
}

// A controller's owner that keeps the picture.
struct Owner : QVClipWindowControllerDelegate {
  std::vector<foundation::PlistDict> windows;
  int clips = 0, cancels = 0;
  ui::Image picture;
  void clipWindowControllerDidClipedWithImage(QVClipWindowController&, const ui::Image& image) override {
    ++clips;
    picture = image;
  }
  void clipWindowControllerDidCancel(QVClipWindowController&) override { ++cancels; }
  const std::vector<foundation::PlistDict>& clipWindowList() const override { return windows; }
  void refresh() {
    windows.clear();
    for (const auto& v : windowserver::toDictionaries(windowserver::onScreenWindows())) windows.push_back(v.toDict());
  }
};

class SnipFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requireX11();
    uitest::ensureApplication();
    fake_.table = {FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone"), FakeAudioHardware::loopback(3),
                   FakeAudioHardware::output(4, "Built-in Output", "BuiltinOutput")};
    AppDelegate::resetSharedInstanceForTesting();
    AppDelegate::sharedInstance();
    pointerTo(1800, 1000);
  }
  void TearDown() override {
    QVClipScreenManager::sharedInstance().reset();
    controller.reset();
    uitest::drain(50);
    AppDelegate::resetSharedInstanceForTesting();
  }
  // A green window with a magenta middle at root (200, 150), 320 x 240, and a red one over its right part.
  void showWindows() {
    pattern = std::make_unique<TestWindow>(200, 150, 320, 240, kGreen, "st-snip-pattern");
    pattern->addRect(80, 60, 160, 120, kMagenta);
    pattern->show();
    cover = std::make_unique<TestWindow>(420, 100, 300, 200, kRed, "st-snip-cover");
    cover->show();
    ASSERT_TRUE(testenv::waitFor([] {
      const windowserver::Image img = windowserver::imageOfScreenRect({450, 200, 1, 1});
      return !img.isNull() && (img.pixel(0, 0) & 0xffffff) == kRed;
    }));
  }
  void openController() {
    owner.refresh();
    controller = std::make_unique<QVClipWindowController>(&owner);
    controller->startCaptureWithScreen(*ui::Screen::mainScreen());
    ASSERT_TRUE(loopUntil([&] { return controller->window()->isVisible(); }));
    testenv::runMainLoop(0.2);
  }

  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
  std::unique_ptr<TestWindow> pattern, cover;
  Owner owner;
  std::unique_ptr<QVClipWindowController> controller;
};

}  // namespace

TEST_F(SnipFlowTest, OneSnipAtATimeAndEscapeEndsItEverywhere) {
  const double k = testenv::screenScale();
  QVClipScreenManager& m = QVClipScreenManager::sharedInstance();
  ASSERT_FALSE(m.isWorking);
  EXPECT_TRUE(m.audioPlayer) << "the snip sound is a resource";
  m.startCapture();
  ASSERT_TRUE(m.isWorking);
  ASSERT_EQ(m.clipWindowControllerArray.size(), ui::Screen::screens().size());
  QVClipWindowController* first = m.clipWindowControllerArray.front().get();
  ASSERT_TRUE(loopUntil([&] { return first->window() && first->window()->isVisible(); }));
  m.startCapture();
  EXPECT_EQ(m.clipWindowControllerArray.front().get(), first) << "a second start while snipping does nothing";
  EXPECT_EQ(first->lastWindowRect, ui::Rect(0, 0, 1920 / k, 1080 / k));

  testenv::xdotool({"key", "Escape"});
  ASSERT_TRUE(loopUntil([&] { return !m.isWorking; }));
  EXPECT_TRUE(m.clipWindowControllerArray.empty());
  uitest::drain(50);

  TestWindow late(900, 500, 200, 100, kGreen, "st-snip-late");
  late.show();
  m.startCapture();
  ASSERT_TRUE(m.isWorking);
  bool listed = false;
  for (const auto& d : m.arrayRect)
    if (d.at("kCGWindowNumber").toInteger() == late.id()) listed = true;
  EXPECT_TRUE(listed) << "a new snip takes a new window list";
  m.reset();
  EXPECT_FALSE(m.isWorking);
}

TEST_F(SnipFlowTest, AClickOnAHoveredWindowPicturesThatWindowAlone) {
  ASSERT_NO_FATAL_FAILURE(showWindows());
  ASSERT_NO_FATAL_FAILURE(openController());
  pointerTo(300, 250);
  ASSERT_TRUE(loopUntil([&] { return controller->lastWindowNumber == pattern->id(); }));
  // Screen space in points (the window's pixels over the scale), sizes rounded down to multiples of 4.
  const double k = testenv::screenScale();
  EXPECT_EQ(controller->lastWindowRect, ui::Rect(200 / k, (1080 - 390) / k, 320 / k, 240 / k));
  EXPECT_EQ(controller->clipView()->contentRect, ui::Rect(200 / k, 690 / k, 320 / k, 240 / k));
  testenv::xdotool({"click", "1"});
  ASSERT_TRUE(loopUntil([&] { return owner.clips == 1; }));
  ASSERT_TRUE(owner.picture);
  EXPECT_EQ(owner.picture.size(), (ui::Size{320 / k - 10, 240 / k - 10})) << "5 points in on every side";
  EXPECT_EQ(owner.picture.pixelsWide(), 320 - 10 * k) << "every device pixel";
  EXPECT_EQ(owner.picture.pixelsHigh(), 240 - 10 * k);
  // Root (200, 150) plus 5 points is the picture's top-left; the red window over the right part is left out.
  const int x0 = static_cast<int>(200 + 5 * k), y0 = static_cast<int>(150 + 5 * k);
  EXPECT_EQ(rgb(owner.picture, 250 - x0, 200 - y0), kGreen);
  EXPECT_EQ(rgb(owner.picture, 480 - x0, 200 - y0), kGreen) << "under the covering window";
  EXPECT_EQ(rgb(owner.picture, 360 - x0, 270 - y0), kMagenta);
  // The magenta rectangle's corner, root (280, 210), to the pixel.
  EXPECT_EQ(rgb(owner.picture, 280 - x0, 210 - y0), kMagenta);
  EXPECT_EQ(rgb(owner.picture, 279 - x0, 209 - y0), kGreen);
  EXPECT_FALSE(controller->window()->isVisible());
}

TEST_F(SnipFlowTest, ADraggedRectangleShowsTheToolbarAndOkTakesEverything) {
  ASSERT_NO_FATAL_FAILURE(showWindows());
  const QImage before = screenNow();
  const double k = testenv::screenScale();
  ASSERT_NO_FATAL_FAILURE(openController());
  pointerTo(150, 120);
  testenv::xdotool({"mousedown", "1"});
  pointerTo(400, 300);
  pointerTo(650, 450);
  testenv::xdotool({"mouseup", "1"});
  QVClipToolbarViewController* bar = controller->toolbarViewController();
  ASSERT_TRUE(loopUntil([&] { return bar->view()->superview() && bar->view()->alphaValue() == 1; }));
  EXPECT_FALSE(controller->clipView()->onlyClipCurrentWindow);
  EXPECT_EQ(controller->clipView()->contentRect, ui::Rect(150 / k, (1080 - 450) / k, 500 / k, 330 / k));
  EXPECT_EQ(bar->clipButton->title(), "OK");
  EXPECT_EQ(bar->cancelButton->title(), "Cancel");
  testenv::runMainLoop(0.3);
  const windowserver::Image shown = windowserver::imageOfScreenRect({0, 0, 1920, 1080});
  ASSERT_FALSE(shown.isNull());
  uitest::savePng(QImage(shown.data.data(), shown.width, shown.height, static_cast<qsizetype>(shown.bytesPerRow),
                         QImage::Format_ARGB32_Premultiplied)
                      .copy(100, 60, 700, 460),
                  k == 1 ? "screens/snip-toolbar-en.png" : "screens/snip-toolbarscale2-en.png");

  // OK on the display.
  const ui::Rect okInWindow = bar->clipButton->convertRectToView(bar->clipButton->bounds(), nullptr);
  const QPoint ok = ui::Screen::pointToQt(controller->window()->convertPointToScreen({okInWindow.midX(), okInWindow.midY()}));
  const testenv::RootPixel okOnRoot = testenv::rootPixel(ok.x(), ok.y());
  pointerTo(okOnRoot.x, okOnRoot.y);
  testenv::runMainLoop(0.1);
  testenv::xdotool({"click", "1"});
  ASSERT_TRUE(loopUntil([&] { return owner.clips == 1; }));
  ASSERT_TRUE(owner.picture);
  EXPECT_EQ(owner.picture.size(), (ui::Size{500 / k - 10, 330 / k - 10}));
  ASSERT_EQ(owner.picture.pixelsWide(), 500 - 10 * k);
  ASSERT_EQ(owner.picture.pixelsHigh(), 330 - 10 * k);
  // Root (150, 120) plus 5 points is its top-left: the red window now shows, and the pattern under it.
  const int x0 = static_cast<int>(150 + 5 * k), y0 = static_cast<int>(120 + 5 * k);
  EXPECT_EQ(rgb(owner.picture, 450 - x0, 200 - y0), kRed);
  EXPECT_EQ(rgb(owner.picture, 210 - x0, 160 - y0), kGreen);
  EXPECT_EQ(rgb(owner.picture, 300 - x0, 250 - y0), kMagenta);
  // Pixel for pixel what the screen showed there before the overlay opened.
  const QImage picture = owner.picture.toQImage(k);
  int differ = 0;
  for (int y = 0; y < picture.height(); y += 3)
    for (int x = 0; x < picture.width(); x += 3)
      if ((picture.pixel(x, y) & 0xffffff) != (before.pixel(x0 + x, y0 + y) & 0xffffff)) ++differ;
  EXPECT_EQ(differ, 0) << "pixels unlike the screen's";
}

// The toolbar under a dragged rectangle stays on the screen wherever the rectangle is: narrow at the left or the
// right edge, down at the bottom edge. Read back where Qt placed it and what the display shows there.
TEST_F(SnipFlowTest, TheToolbarStaysOnTheScreen) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;  // the drag, root pixels
    const char* picture;
  };
  const Case cases[] = {
      {"narrow at the left edge", 0, 400, 70, 600, "toolbaratleftedge"},
      {"narrow at the right edge", 1850, 400, 1919, 600, nullptr},
      {"at the bottom edge", 700, 980, 900, 1079, nullptr},
      {"from the top edge", 700, 0, 900, 150, nullptr},
  };
  const double k = testenv::screenScale();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(openController());
    pointerTo(c.x0, c.y0);
    testenv::xdotool({"mousedown", "1"});
    pointerTo((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
    pointerTo(c.x1, c.y1);
    testenv::xdotool({"mouseup", "1"});
    QVClipToolbarViewController* bar = controller->toolbarViewController();
    ASSERT_TRUE(loopUntil([&] { return bar->view()->superview() && bar->view()->alphaValue() == 1; }));
    pointerTo(960, 200);
    testenv::runMainLoop(0.3);
    // The selection begins where the drag began, also on the screen's first row or column.
    const ui::Rect sel = controller->clipView()->contentRect;
    const ui::Point begin{c.x0 / k, (1080 - c.y0) / k};
    EXPECT_TRUE(begin.x >= sel.minX() - 1 && begin.x <= sel.maxX() + 1 && begin.y >= sel.minY() - 1 && begin.y <= sel.maxY() + 1)
        << "the selection " << sel.origin.x << "," << sel.origin.y << " " << sel.size.width << "x" << sel.size.height
        << " is not where the drag began";
    const QWidget* w = bar->view()->widget();
    ASSERT_TRUE(w && w->isVisible());
    const QPoint topLeft = w->mapToGlobal(QPoint(0, 0));
    const testenv::RootPixel at = testenv::rootPixel(topLeft.x(), topLeft.y());
    const QRect onRoot(at.x, at.y, static_cast<int>(std::lround(w->width() * k)), static_cast<int>(std::lround(w->height() * k)));
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(onRoot))
        << "the toolbar at " << onRoot.x() << "," << onRoot.y() << " " << onRoot.width() << "x" << onRoot.height();
    // The toolbar's dark blue-grey at its top-left corner, a little in.
    const QImage shown = screenNow();
    const QRgb p = shown.pixel(std::clamp(onRoot.x() + 4, 0, 1919), std::clamp(onRoot.y() + 4, 0, 1079));
    EXPECT_TRUE(std::abs(qRed(p) - 31) < 12 && std::abs(qGreen(p) - 31) < 12 && std::abs(qBlue(p) - 40) < 12)
        << "no toolbar on the display: " << std::hex << p;
    if (c.picture)
      uitest::savePng(shown.copy(QRect(c.x0 - 160, c.y0 - 80, c.x1 - c.x0 + 320, c.y1 - c.y0 + 160).intersected(shown.rect())),
                      std::string("screens/snip-") + c.picture + (k == 1 ? "" : "scale2") + "-en.png");
    testenv::xdotool({"key", "Escape"});
    ASSERT_TRUE(loopUntil([&] { return !controller->window()->isVisible(); }));
    controller.reset();
    uitest::drain(50);
  }
}
