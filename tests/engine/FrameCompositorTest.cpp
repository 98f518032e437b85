// Frame geometry, the conversions between buffers and images, the cursor, the highlight disc and the click
// ring, window mode.
#include <gtest/gtest.h>

#include <cstring>

#include "CompositorTestSupport.h"
#include "engine/FrameCompositor.h"

using namespace compositor;
using comptest::at;
using comptest::atBL;
using comptest::near;
using comptest::solidFrame;

namespace {

constexpr QRgb kGrey = 0xff808080;
constexpr QRgb kBlack = 0xff000000;

FrameInputs inputs(QRectF captureRect, QPointF mouse) {
  FrameInputs in;
  in.captureRect = captureRect;
  in.mouseLocation = mouse;
  return in;
}

bool sameImage(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0) return false;
  return true;
}

}  // namespace

// --- Conversions between points, pixels and the flipped frame ------------------------------------------

TEST(FrameGeometry, FrameSizeTruncatesTheCaptureRectangle) {
  struct Case {
    QRectF rect;
    QSize size;
  } cases[] = {
      {{0, 0, 1920.9, 1080.2}, {1920, 1080}},
      {{10.5, 20.5, 640, 480}, {640, 480}},
      {{0, 0, 0.5, 10}, {0, 10}},
      {{0, 0, -4, 10}, {0, 10}},
  };
  for (const auto& c : cases) EXPECT_EQ(frameSizeForCaptureRect(c.rect), c.size) << c.rect.width();
}

TEST(FrameGeometry, FlipRectSwapsLowerLeftAndTopLeftOrigins) {
  struct Case {
    QRectF rect;
    double height;
    QRectF flipped;
  } cases[] = {
      {{0, 0, 10, 10}, 100, {0, 90, 10, 10}},            // lower-left square -> last rows
      {{5, 20, 30, 40}, 100, {5, 40, 30, 40}},
      {{100, 50, 640, 480}, 1080, {100, 550, 640, 480}},  // window bounds -> global lower-left
      {{-100, -50, 200, 100}, 400, {-100, 350, 200, 100}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flipRect(c.rect, c.height), c.flipped);
    EXPECT_EQ(flipRect(c.flipped, c.height), c.rect);
  }
}

TEST(FrameGeometry, EvenRectRoundsDownEachComponent) {
  EXPECT_EQ(evenRect({101, 51, 641, 481}), QRectF(100, 50, 640, 480));
  EXPECT_EQ(evenRect({100, 50, 640, 480}), QRectF(100, 50, 640, 480));
  EXPECT_EQ(evenRect({-3, -1, 3, 1.9}), QRectF(-4, -2, 2, 0));
}

TEST(FrameGeometry, CursorOriginAndCentre) {
  struct Case {
    QPointF mouse, origin;
    QSizeF size;
    QPointF hot;
    int ox, oy;
    double kx, ky;
  } cases[] = {
      {{500.7, 300.9}, {0, 0}, {20, 28}, {3, 7}, 497, 279, 507, 293},
      {{500.7, 300.9}, {100.5, 50.25}, {20, 28}, {3, 7}, 396, 228, 406, 242},
      {{10, 10}, {0, 0}, {17, 23}, {4, 4}, 6, -5, 14.5, 6.5},  // half of 23 is 11
      {{0, 0}, {0.5, 0.5}, {20, 28}, {3, 7}, -3, -21, 7, -7},  // truncated toward zero
  };
  for (const auto& c : cases) {
    const CursorGeometry g = cursorGeometry(c.mouse, c.origin, c.size, c.hot);
    EXPECT_EQ(g.ox, c.ox);
    EXPECT_EQ(g.oy, c.oy);
    EXPECT_DOUBLE_EQ(g.kx, c.kx);
    EXPECT_DOUBLE_EQ(g.ky, c.ky);
  }
}

TEST(PixelBuffers, ImageWrapsTheBufferWithoutCopying) {
  auto buffer = std::make_shared<capture::PixelBuffer>(4, 3);
  uint8_t* px = buffer->baseAddress() + 0 * buffer->bytesPerRow() + 1 * 4;
  px[0] = 10, px[1] = 20, px[2] = 30, px[3] = 255;  // B, G, R, A
  QImage image = FrameCompositor::imageFromPixelBuffer(buffer);
  ASSERT_EQ(image.size(), QSize(4, 3));
  EXPECT_EQ(image.constBits(), buffer->baseAddress());
  EXPECT_EQ(image.pixel(1, 0), qRgba(30, 20, 10, 255));  // first buffer row is the image's top row

  std::weak_ptr<capture::PixelBuffer> weak = buffer;
  buffer.reset();
  EXPECT_FALSE(weak.expired()) << "the image keeps the buffer alive";
  image = QImage();
  EXPECT_TRUE(weak.expired());

  EXPECT_TRUE(FrameCompositor::imageFromPixelBuffer(nullptr).isNull());
  EXPECT_TRUE(FrameCompositor::imageFromPixelBuffer(std::make_shared<capture::PixelBuffer>(0, 0)).isNull());
  EXPECT_TRUE(FrameCompositor::imageFromPixelBuffer(std::make_shared<capture::PixelBuffer>(4, 3, 8)).isNull())
      << "rows too short for the width";
}

TEST(PixelBuffers, ImageGoesToTheBufferFromTheLowerLeftCorner) {
  QImage small(2, 2, QImage::Format_ARGB32_Premultiplied);
  small.setPixel(0, 0, 0xff010101);
  small.setPixel(1, 0, 0xff020202);
  small.setPixel(0, 1, 0xff030303);
  small.setPixel(1, 1, 0xff040404);

  // Smaller: the image's rows land on the buffer's last rows; the rest stays zero.
  auto buffer = FrameCompositor::pixelBufferFromCGImage(small, QSizeF(4.9, 3.2));
  ASSERT_TRUE(buffer);
  ASSERT_EQ(buffer->width(), 4);
  ASSERT_EQ(buffer->height(), 3);
  const QImage wrapped = FrameCompositor::imageFromPixelBuffer(buffer);
  EXPECT_EQ(wrapped.pixel(0, 1), 0xff010101u);
  EXPECT_EQ(wrapped.pixel(1, 2), 0xff040404u);
  EXPECT_EQ(wrapped.pixel(0, 0), 0u);
  EXPECT_EQ(wrapped.pixel(2, 2), 0u);

  // Larger: the lower-left part shows.
  auto cropped = FrameCompositor::pixelBufferFromCGImage(small, QSizeF(1, 1));
  ASSERT_TRUE(cropped);
  EXPECT_EQ(FrameCompositor::imageFromPixelBuffer(cropped).pixel(0, 0), 0xff030303u);

  // Same size: shared, not copied.
  auto shared = FrameCompositor::pixelBufferFromCGImage(small, QSizeF(2, 2));
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->baseAddress(), small.constBits());

  EXPECT_FALSE(FrameCompositor::pixelBufferFromCGImage(QImage(), QSizeF(2, 2)));
  EXPECT_FALSE(FrameCompositor::pixelBufferFromCGImage(small, QSizeF(0, 2)));
}

TEST(PixelBuffers, FrameOfTheCaptureSizeIsCompositedInPlace) {
  auto buffer = std::make_shared<capture::PixelBuffer>(64, 48);
  std::memset(buffer->baseAddress(), 0x80, buffer->dataSize());
  QImage image = FrameCompositor::imageFromPixelBuffer(buffer);
  FrameInputs in = inputs({0, 0, 64, 48}, {20, 30});
  in.isShowMouse = true;
  FrameCompositor compositor;
  ClickState click;
  const QImage out = compositor.appendMouseCursor(image, in, click);
  ASSERT_EQ(out.size(), QSize(64, 48));
  EXPECT_EQ(out.constBits(), buffer->baseAddress());
  EXPECT_LT(at(out, 22, 48 - 30 + 6).r, 40) << "cursor drawn into the capture buffer";
  auto encoded = FrameCompositor::pixelBufferFromCGImage(out, QSizeF(64, 48));
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->baseAddress(), buffer->baseAddress());
}

TEST(PixelBuffers, TwiceTheSizeIsScaledDownToTheFrame) {
  constexpr int W = 8, H = 6;
  auto colour = [](int i, int j) { return qRgb(i * 30, j * 40, 200); };
  QImage source(2 * W, 2 * H, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 2 * H; ++y)
    for (int x = 0; x < 2 * W; ++x) source.setPixel(x, y, colour(x / 2, y / 2));
  const QImage original = source.copy();
  FrameCompositor compositor;
  ClickState click;
  const QImage out = compositor.appendMouseCursor(source, inputs({0, 0, W, H}, {-100, -100}), click);
  ASSERT_EQ(out.size(), QSize(W, H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const QRgb c = colour(x, y);
      EXPECT_TRUE(near(at(out, x, y), qRed(c), qGreen(c), qBlue(c))) << x << "," << y;
    }
  EXPECT_TRUE(sameImage(source, original)) << "the source stays as it was";
}

TEST(PixelBuffers, NoFrameIsMadeAndLoggedOnce) {
  testenv::LogLines log;
  FrameCompositor compositor;
  ClickState click;
  QImage frame = solidFrame(10, 10, kGrey);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(compositor.appendMouseCursor(frame, inputs({0, 0, 0, 10}, {}), click).isNull());
  QImage none;
  EXPECT_TRUE(compositor.appendMouseCursor(none, inputs({0, 0, 10, 10}, {}), click).isNull());
  EXPECT_EQ(log.countStartingWith("No frame made"), 1u);
  EXPECT_FALSE(compositor.appendMouseCursor(frame, inputs({0, 0, 10, 10}, {}), click).isNull());
  EXPECT_TRUE(compositor.appendMouseCursor(frame, inputs({0, 0, 10.5, 0.9}, {}), click).isNull());
  EXPECT_EQ(log.countStartingWith("No frame made"), 2u) << "a new run of failures is logged again";
  EXPECT_TRUE(compositor.appendMouseCursor(frame, inputs({0, 0, 1e6, 1e6}, {}), click).isNull())
      << "a frame too large to allocate";
}

// --- Cursor, highlight disc, click ring -----------------------------------------------------------------

TEST(Cursor, TipOfTheArrowSitsOnThePointer) {
  // Frame point (50, 40) from the bottom is row 80 of a 120-row image.
  struct Case {
    const char* mode;
    QRectF rect;
    bool windowMode;
    QPointF mouse;
  } cases[] = {
      {"full screen", {0, 0, 200, 120}, false, {50.4, 40.8}},
      {"area", {30, 10, 200, 120}, false, {80, 50}},
      {"window (top-left bounds)", {100, 50, 200, 120}, true, {150, 1080 - 50 - 120 + 40}},
  };
  for (const auto& c : cases) {
    QImage frame = solidFrame(200, 120, kGrey);
    FrameInputs in = inputs(c.rect, c.mouse);
    in.isWindowMode = c.windowMode;
    in.mainScreenHeight = 1080;
    in.isShowMouse = true;
    FrameCompositor compositor;
    ClickState click;
    const QImage out = compositor.appendMouseCursor(frame, in, click);
    ASSERT_EQ(out.size(), QSize(200, 120)) << c.mode;
    EXPECT_LT(at(out, 52, 86).r, 30) << c.mode << ": arrow body";
    EXPECT_GT(at(out, 49, 86).r, 220) << c.mode << ": white outline";
    EXPECT_TRUE(near(at(out, 45, 86), 128, 128, 128)) << c.mode << ": left of the arrow";
    EXPECT_TRUE(near(at(out, 50, 76), 128, 128, 128)) << c.mode << ": above the tip";
  }
  QImage frame = solidFrame(200, 120, kGrey);
  const QImage untouched = frame.copy();
  FrameCompositor compositor;
  ClickState click;
  compositor.appendMouseCursor(frame, inputs({0, 0, 200, 120}, {50, 40}), click);
  EXPECT_TRUE(sameImage(frame, untouched)) << "isShowMouse off draws no cursor";
}

TEST(Cursor, HighlightDiscIsCentredOnTheCursorEvenWhenItIsHidden) {
  QImage frame = solidFrame(200, 120, kBlack);
  FrameInputs in = inputs({0, 0, 200, 120}, {100, 60});
  in.isMouseHight = true;
  FrameCompositor compositor;
  ClickState click;
  const QImage out = compositor.appendMouseCursor(frame, in, click);
  // Cursor centre (107, 53) from the bottom: row 67.
  EXPECT_TRUE(near(at(out, 107, 67), 0, 153, 153)) << "cyan at alpha 0.6";
  EXPECT_TRUE(near(at(out, 107 + 18, 67), 0, 153, 153));
  EXPECT_TRUE(near(at(out, 107, 67 - 18), 0, 153, 153));
  EXPECT_TRUE(near(at(out, 107 + 21, 67), 0, 0, 0)) << "diameter 40";
  EXPECT_TRUE(near(at(out, 107, 67 + 21), 0, 0, 0));
}

namespace {

struct RingFixture {
  FrameCompositor compositor;
  ClickState click{true, 30, {}};
  QImage frame;

  QImage composite(QPointF mouse, bool highlight = false) {
    frame = solidFrame(200, 120, kBlack);
    FrameInputs in = inputs({0, 0, 200, 120}, mouse);
    in.isMouseClickEffect = true;
    in.isMouseHight = highlight;
    return compositor.appendMouseCursor(frame, in, click);
  }
};

// The ring round (cx, cy) (QImage rows) has radius r.
void expectRing(const QImage& out, int cx, int cy, int r, const std::string& what) {
  for (auto [dx, dy] : {std::pair{r, 0}, {-r - 1, 0}, {0, r}, {0, -r - 1}})
    EXPECT_TRUE(near(at(out, cx + dx, cy + dy), 56, 116, 175, 3)) << what << " radius " << r;
  EXPECT_TRUE(near(at(out, cx + r + 3, cy), 0, 0, 0)) << what << " radius " << r;
  EXPECT_TRUE(near(at(out, cx + r - 4, cy), 0, 0, 0)) << what << " radius " << r;
}

}  // namespace

TEST(ClickRing, LivesFourteenFramesAtThePositionOfItsFirstFrame) {
  testenv::LogLines log;
  RingFixture f;
  // Cursor centre (107, 53): ring centre at column 107, row 67 for every frame, though the mouse moves.
  for (int k = 1; k <= 14; ++k) {
    const QImage out = f.composite({100.0 + 3 * (k - 1), 60.0 - 2 * (k - 1)});
    expectRing(out, 107, 67, 9 + k, "frame " + std::to_string(k));
    EXPECT_TRUE(f.click.isCursorClick);
  }
  const QImage last = f.composite({100, 60});
  EXPECT_TRUE(sameImage(last, solidFrame(200, 120, kBlack))) << "15th frame: the ring is gone";
  EXPECT_FALSE(f.click.isCursorClick);
  EXPECT_EQ(f.click.cursorEffectWidth, 0);
  EXPECT_EQ(log.countStartingWith("self.cursorEffectWidth:"), 14u);
  EXPECT_EQ(log.lines().front(), "self.cursorEffectWidth:32.000000");
}

TEST(ClickRing, SecondClickRestartsAtTheCursorOfTheNextFrame) {
  RingFixture f;
  for (int k = 1; k <= 5; ++k) f.composite({100, 60});
  f.click.isCursorClick = true;
  f.click.cursorEffectWidth = 30;
  expectRing(f.composite({60, 80}), 67, 120 - 73, 10, "restarted");  // cursor centre (67, 73)
  expectRing(f.composite({100, 60}), 67, 120 - 73, 11, "restarted");
}

TEST(ClickRing, HighlightIsLeftOutUnderARingRoundAnUnmovedCursor) {
  const CursorGeometry still = cursorGeometry({100, 60}, {0, 0}, {20, 28}, {3, 7});
  const CursorGeometry moved = cursorGeometry({140, 60}, {0, 0}, {20, 28}, {3, 7});
  ClickState click{true, 30, {}};
  // Frame 1 draws the disc (the ring's position is taken after the test); 2-15 leave it out, including the
  // ending frame; 16 draws it again.
  for (int k = 1; k <= 16; ++k) {
    const ClickStep step = advanceClickState(click, still, true, true);
    EXPECT_EQ(step.drawHighlight, k == 1 || k == 16) << "frame " << k;
    EXPECT_EQ(step.drawRing, k <= 14) << "frame " << k;
  }
  ClickState moving{true, 30, {}};
  advanceClickState(moving, still, true, true);
  EXPECT_TRUE(advanceClickState(moving, moved, true, true).drawHighlight) << "the cursor moved off the ring";
  ClickState noRing{true, 30, {}};
  EXPECT_FALSE(advanceClickState(noRing, still, true, false).drawRing);
  EXPECT_EQ(noRing.cursorEffectWidth, 30) << "ring effect off: the counter stays";
}

TEST(ClickRing, CompositedHighlightSkipMatchesTheStep) {
  RingFixture f;
  const QImage first = f.composite({100, 60}, true);
  EXPECT_TRUE(near(at(first, 107, 67), 0, 153, 153)) << "disc on the ring's first frame";
  const QImage second = f.composite({100, 60}, true);
  EXPECT_TRUE(near(at(second, 107, 67), 0, 0, 0)) << "no disc under the ring";
}

// --- Window mode ----------------------------------------------------------------------------------------

TEST(WindowMode, FollowsTheChosenWindowAndPlacesTheCursorInIt) {
  testenv::LogLines log;
  QRectF bounds(101, 51, 201, 121);
  std::vector<QRectF> screenRects;
  std::vector<std::vector<int64_t>> windowLists;
  WindowCapture w;
  w.desktopElements = {5, 7, 9};
  w.selectedWindowNumber = 7;
  w.windowBounds = [&](int64_t n) -> std::optional<QRectF> {
    if (n == 7) return bounds;
    return QRectF(0, 0, 10, 10);
  };
  w.imageOfScreenRect = [&](const QRectF& r) {
    screenRects.push_back(r);
    return solidFrame(int(r.width()), int(r.height()), kGrey);
  };
  w.imageOfWindows = [&](const std::vector<int64_t>& list, const QRectF& r) {
    windowLists.push_back(list);
    return solidFrame(int(r.width()), int(r.height()), kGrey);
  };
  FrameInputs in;
  in.mainScreenHeight = 1080;
  in.isShowMouse = true;
  in.mouseLocation = {150, 1080 - 50 - 120 + 40};  // frame point (50, 40)
  FrameCompositor compositor;
  ClickState click;

  QImage out = compositor.getCapturedImage(w, in, click);
  EXPECT_EQ(w.captureRect, QRectF(100, 50, 200, 120));
  ASSERT_EQ(screenRects.size(), 1u);
  EXPECT_EQ(screenRects[0], QRectF(100, 50, 200, 120));
  ASSERT_EQ(out.size(), QSize(200, 120));
  EXPECT_LT(at(out, 52, 86).r, 30) << "cursor at the pointer, bounds converted to lower-left first";

  bounds = QRectF(301, 201, 201, 121);
  w.exceptWinodwArrayEmpty = false;
  out = compositor.getCapturedImage(w, in, click);
  EXPECT_EQ(w.captureRect, QRectF(300, 200, 200, 120));
  ASSERT_EQ(windowLists.size(), 1u);
  EXPECT_EQ(windowLists[0], (std::vector<int64_t>{5, 7, 9}));

  w.imageOfWindows = [](const std::vector<int64_t>&, const QRectF&) { return QImage(); };
  EXPECT_TRUE(compositor.getCapturedImage(w, in, click).isNull());
  EXPECT_TRUE(compositor.getCapturedImage(w, in, click).isNull());
  EXPECT_EQ(log.countStartingWith("No frame made"), 1u);
}
