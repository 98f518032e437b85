// The selection magnifier on the test display: the overlay opened as a screen recording opens it, the pointer
// moved with xdotool over a pattern of single pixels, and what the panel shows read back (the colour line, the
// enlarged pixels, its place beside the pointer); the desktop snapshot leaves out the program's full-screen
// windows; the panel never shows for the window source or after the selection is made. A PNG of the display
// with the magnifier over the pattern. It runs again with Qt scaling the display by 2
// (test_selection_magnifier_scale2): the snapshot has one pixel per point, the pattern's pixels are blocks of
// 2 x 2 device pixels there, and the pointer on either device pixel of a point reads that point.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

#include "UiTest.h"
#include "platform/windowserver/WindowServer.h"
#include "selection/QVRecordScreenWindowController.h"
#include "state/AppDelegate.h"
#include "support/FakeAudioHardware.h"
#include "support/TestEnv.h"
#include "support/TestWindow.h"

using Controller = selection::QVRecordScreenWindowController;
using testenv::TestWindow;

namespace {

constexpr uint32_t kGreen = 0x20c040, kRed = 0xff0000, kBlue = 0x0000ff, kWhite = 0xffffff;

void pointerTo(int x, int y) {
  const auto at = windowserver::pointerLocation();
  if (at && at->x == x && at->y == y) return;
  testenv::xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

uint32_t rgb(const windowserver::Image& img, int x, int y) { return img.pixel(x, y) & 0xffffff; }

class MagnifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::requireX11();
    uitest::ensureApplication();
    fake_.table = {FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone"), FakeAudioHardware::loopback(3),
                   FakeAudioHardware::output(4, "Built-in Output", "BuiltinOutput")};
    AppDelegate::resetSharedInstanceForTesting();
    app = AppDelegate::sharedInstance();
    recorder = app->recordManager();
    Controller::install();
    pointerTo(1800, 1000);
  }
  void TearDown() override {
    if (recorder) recorder->clearRecordWindowControllerArray();
    uitest::drain(50);
    AppDelegate::resetSharedInstanceForTesting();
  }
  QVClipView* open(unsigned long source) {
    recorder->recordVideoType = source;
    recorder->readyToRecordScreen();
    if (recorder->recordWindowControllerArray.empty()) return nullptr;
    auto* c = dynamic_cast<Controller*>(recorder->recordWindowControllerArray.front().get());
    if (!c || !testenv::waitFor([c] { testenv::runMainLoop(0.02); return c->window()->isVisible(); })) return nullptr;
    testenv::runMainLoop(0.2);
    return c->recordScreenView();
  }
  // Runs the loop until the panel's colour line reads the text.
  static bool colourLineReads(QVClipView* v, const std::string& line) {
    return testenv::waitFor([&] {
      testenv::runMainLoop(0.02);
      const std::string t = v->cursorTextView()->stringValue();
      return !v->cursorpointView()->isHidden() && t.substr(t.find('\n') + 1) == line;
    });
  }
  // A green window at root (300, 200) with single points (k x k device pixels) around root (400, 280): red on
  // it, blue above it, white left of it.
  static std::unique_ptr<TestWindow> showPattern() {
    const int k = scale();
    auto w = std::make_unique<TestWindow>(300, 200, 200, 160, kGreen, "st-magnifier-pattern");
    w->addRect(100, 80, k, k, kRed);
    w->addRect(100, 80 - k, k, k, kBlue);
    w->addRect(100 - k, 80, k, k, kWhite);
    w->show();
    EXPECT_TRUE(testenv::waitFor([k] {
      const windowserver::Image img = windowserver::imageOfScreenRect({400.0 - k, 280.0 - k, 2.0 * k, 2.0 * k});
      return !img.isNull() && rgb(img, k, k) == kRed && rgb(img, k, 0) == kBlue;
    })) << "the pattern is not on the display";
    return w;
  }
  // Device pixels per point: 1 or 2.
  static int scale() { return static_cast<int>(std::lround(testenv::screenScale())); }

  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
  AppDelegate* app = nullptr;
  QVRecordManager* recorder = nullptr;
};

}  // namespace

TEST_F(MagnifierTest, ShowsThePixelUnderThePointerEnlargedBesideIt) {
  const auto pattern = showPattern();
  const uint32_t bare = rgb(windowserver::imageOfScreenRect({1500, 900, 1, 1}), 0, 0);
  const int k = scale();
  QVClipView* v = open(QVRecordVideoTypeArea);
  ASSERT_TRUE(v);
  ASSERT_FALSE(v->screenImageRef().isNull());
  ASSERT_EQ(v->screenImageRef().width, 1920 / k) << "one pixel per point";
  EXPECT_EQ(rgb(v->screenImageRef(), 400 / k, 280 / k), kRed);
  EXPECT_EQ(rgb(v->screenImageRef(), 1500 / k, 900 / k), bare) << "the bare desktop, not the overlay's veil";

  struct Case { int x, y; const char* line; };
  const Case cases[] = {{400, 280, "255,0,0"},        {400, 280 - k, "0,0,255"}, {400 - k, 280, "255,255,255"},
                        {420, 300, "32,192,64"},      {400 + k - 1, 280 + k - 1, "255,0,0"},
                        {400 + k - 1, 280 - 1, "0,0,255"}};
  for (const Case& c : cases) {
    pointerTo(c.x, c.y);
    EXPECT_TRUE(colourLineReads(v, c.line)) << c.x << "," << c.y << ": " << v->cursorTextView()->stringValue();
  }

  pointerTo(400, 280);
  ASSERT_TRUE(colourLineReads(v, "255,0,0"));
  // 20 points right of the arrow's image, centred on the pointer (y up: 1080 - 280 = 800 pixels).
  const int ix = 400 / k, iy = 800 / k;
  EXPECT_EQ(v->cursorpointView()->frame(), ui::Rect(ix + 35, iy - 40, 80, 80));
  EXPECT_EQ(v->cursorTextView()->stringValue(), std::to_string(ix + 15) + "," + std::to_string(iy - 9) + "\n255,0,0");
  // The loupe: 10 x 10 pixels around the pointer, 8 times larger; the pointer's pixel sits at 5 of 10.
  const QImage loupe = v->cursorImageView()->image().toQImage();
  ASSERT_EQ(loupe.size(), QSize(80, 80));
  EXPECT_EQ(loupe.pixel(44, 44) & 0xffffff, kRed);
  EXPECT_EQ(loupe.pixel(44, 36) & 0xffffff, kBlue);
  EXPECT_EQ(loupe.pixel(36, 44) & 0xffffff, kWhite);
  EXPECT_EQ(loupe.pixel(60, 60) & 0xffffff, kGreen);

  const windowserver::Image shown = windowserver::imageOfScreenRect({0, 0, 1920, 1080});
  ASSERT_FALSE(shown.isNull());
  uitest::savePng(QImage(shown.data.data(), shown.width, shown.height, static_cast<qsizetype>(shown.bytesPerRow),
                         QImage::Format_ARGB32_Premultiplied)
                      .copy(200, 130, 420 + 200 * (k - 1), 300 + 160 * (k - 1)),
                  k == 1 ? "screens/overlay-magnifier-en.png" : "screens/overlay-magnifierscale2-en.png");
  // The red cross through the pointer on the overlay.
  EXPECT_GT(qRed(shown.pixel(400, 280 - 14 * k)), 100) << std::hex << shown.pixel(400, 280 - 14 * k);

  // The click that makes the selection takes the panel away.
  testenv::xdotool({"click", "1"});
  EXPECT_TRUE(testenv::waitFor([v] { testenv::runMainLoop(0.02); return v->clipState == 3 && v->cursorpointView()->isHidden(); }));
}

TEST_F(MagnifierTest, NearTheScreensEdgesTheLoupeStaysInsideTheSnapshot) {
  windowserver::Image img;
  img.width = 40;
  img.height = 30;
  img.bytesPerRow = 160;
  img.data.assign(160 * 30, 0);
  img.data[0 + 2] = 255;                      // (0, 0) red
  img.data[160 * 29 + 4 * 39 + 1] = 255;      // (39, 29) green
  struct Case { const char* name; int ix, iy; int column, row, cropX, cropY; double r, g; };
  const Case cases[] = {
      {"top-left pixel", 0, 30, 0, 0, 0, 0, 1, 0},
      {"bottom edge, y 0", 39, 0, 39, 29, 30, 20, 0, 1},
      {"bottom-right pixel", 39, 1, 39, 29, 30, 20, 0, 1},
      {"outside to the left and above", -7, 45, 0, 0, 0, 0, 1, 0},
      {"middle", 20, 15, 20, 15, 15, 10, 0, 0},
  };
  for (const Case& k : cases) {
    const QVClipView::Loupe l = QVClipView::loupeAt(img, k.ix, k.iy);
    EXPECT_EQ(l.column, k.column) << k.name;
    EXPECT_EQ(l.row, k.row) << k.name;
    EXPECT_EQ(l.cropX, k.cropX) << k.name;
    EXPECT_EQ(l.cropY, k.cropY) << k.name;
    EXPECT_EQ(l.r, k.r) << k.name;
    EXPECT_EQ(l.g, k.g) << k.name;
  }
  const QVClipView::Loupe none = QVClipView::loupeAt(windowserver::Image(), 5, 5);
  EXPECT_EQ(none.r + none.g + none.b, 0) << "no snapshot reads 0";
  EXPECT_FALSE(QVClipView::getNSImageWithCGImageRef(windowserver::Image(), ui::Rect(0, 0, 10, 10)));
}

TEST_F(MagnifierTest, TheProgramsFullScreenWindowsAreLeftOutOfTheSnapshot) {
  const auto pattern = showPattern();
  TestWindow small(600, 500, 300, 200, kBlue, "Screentake");
  small.show();
  TestWindow cover(0, 0, 1920, 1080, kRed, "Screentake");
  cover.show();
  QVClipView* v = open(QVRecordVideoTypeArea);
  ASSERT_TRUE(v);
  const auto& all = v->onScreenWindows();
  const auto& kept = v->desktopElements();
  EXPECT_NE(std::find(all.begin(), all.end(), cover.id()), all.end());
  EXPECT_EQ(std::find(kept.begin(), kept.end(), cover.id()), kept.end()) << "titled like the program, screen-sized";
  EXPECT_NE(std::find(kept.begin(), kept.end(), small.id()), kept.end()) << "smaller: kept";
  EXPECT_NE(std::find(kept.begin(), kept.end(), pattern->id()), kept.end());
  const int k = scale();
  EXPECT_EQ(rgb(v->screenImageRef(), 400 / k, 280 / k), kRed) << "the pattern's red pixel, not the cover";
  EXPECT_EQ(rgb(v->screenImageRef(), 310 / k, 210 / k), kGreen);
  EXPECT_EQ(rgb(v->screenImageRef(), 700 / k, 600 / k), kBlue);
  recorder->clearRecordWindowControllerArray();
  uitest::drain(50);

  TestWindow other(0, 0, 1920, 1080, 0x606060, "Another program");
  other.show();
  v = open(QVRecordVideoTypeArea);
  ASSERT_TRUE(v);
  EXPECT_EQ(rgb(v->screenImageRef(), 310 / k, 210 / k), 0x606060u) << "a full-screen window of another name stays";
}

TEST_F(MagnifierTest, TheWindowSourceShowsNoPanel) {
  const auto pattern = showPattern();
  QVClipView* v = open(QVRecordVideoTypeWindow);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->screenImageRef().isNull()) << "no snapshot where no magnifier shows";
  pointerTo(400, 280);
  testenv::runMainLoop(0.3);
  pointerTo(420, 300);
  testenv::runMainLoop(0.3);
  EXPECT_TRUE(v->cursorpointView()->isHidden());
}
