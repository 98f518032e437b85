// Watermark placement, kinds and opacity; watermark texts, fonts and image files.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cstring>

#include "CompositorTestSupport.h"
#include "engine/FrameCompositor.h"
#include "support/TestEnv.h"

using namespace compositor;
using comptest::at;
using comptest::near;
using comptest::solidFrame;

namespace {

// Fonts need the GUI application (offscreen platform).
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_compositor";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QGuiApplication> app_;
};
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kRed = 0xffff0000;
constexpr double kDate = 1700000000;  // 2023-11-14 22:13:20 UTC

QImage composite(QImage& frame, const FrameInputs& in) {
  FrameCompositor compositor;
  ClickState click;
  return compositor.appendMouseCursor(frame, in, click);
}

FrameInputs imageWatermark(QSize frame, QImage image, WatermarkPlacement placement) {
  FrameInputs in;
  in.captureRect = QRectF(0, 0, frame.width(), frame.height());
  in.mouseLocation = {-1000, -1000};
  in.watermarkType = kWatermarkImage;
  in.watermarkImage = std::move(image);
  in.placement = placement;
  return in;
}

FrameInputs timeWatermark(QSize frame, WatermarkPlacement placement) {
  FrameInputs in = imageWatermark(frame, QImage(), placement);
  in.watermarkType = kWatermarkText;
  in.isTimeTextWatermark = true;
  in.timeFramStyles = {"yyyy-MM-dd HH:mm:ss"};
  in.textWatermarkFont = watermarkFont("DejaVu Sans", 30);
  in.textWatermarkColor = Qt::white;
  in.timeTextDate = kDate;
  return in;
}

bool unchanged(const QImage& out, QRgb colour) {
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      if (reinterpret_cast<const QRgb*>(out.constScanLine(y))[x] != colour) return false;
  return true;
}

int maxAlpha(const QImage& img) {
  int m = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) m = std::max(m, at(img, x, y).a);
  return m;
}

}  // namespace

// --- Placement ------------------------------------------------------------------------------------------

TEST(WatermarkPlacement, RectangleFromCentreAndScaleKeys) {
  struct Case {
    const char* what;
    QSizeF image;
    QSize frame;
    WatermarkPlacement placement;
    bool timeText;
    QRectF rect;  // lower-left origin
  } cases[] = {
      {"wide image capped at 560 then doubled", {1200, 300}, {1188, 600}, {0.5f, 0.5f, 1}, false,
       {34, 160, 1120, 280}},
      {"no stored centre: centred on the corner", {200, 100}, {594, 400}, {0, 0, 1}, false, {-100, -50, 200, 100}},
      {"time text, no stored centre: in the corner", {200, 100}, {594, 400}, {0, 0, 1}, true, {0, 0, 200, 100}},
      {"time text, centre only in x", {200, 100}, {594, 400}, {0.5f, 0, 1}, true, {197, 0, 200, 100}},
      {"scale 0: no size", {200, 100}, {594, 400}, {0.5f, 0.5f, 0}, false, {297, 200, 0, 0}},
      {"exactly 560 wide is not capped", {560, 100}, {594, 400}, {0.5f, 0.5f, 0.5f}, false, {157, 175, 280, 50}},
  };
  for (const auto& c : cases) {
    const QRectF r = watermarkRect(c.image, c.frame, c.placement, c.timeText);
    EXPECT_NEAR(r.x(), c.rect.x(), 1e-3) << c.what;
    EXPECT_NEAR(r.y(), c.rect.y(), 1e-3) << c.what;
    EXPECT_NEAR(r.width(), c.rect.width(), 1e-3) << c.what;
    EXPECT_NEAR(r.height(), c.rect.height(), 1e-3) << c.what;
  }
}

TEST(WatermarkPlacement, ImageIsDrawnWhereTheKeysPlaceIt) {
  QImage frame = solidFrame(1188, 600, kBlack);
  QImage out = composite(frame, imageWatermark(frame.size(), solidFrame(1200, 300, kRed), {0.5f, 0.5f, 1}));
  // (34, 160, 1120, 280) from the bottom is columns 34..1153, rows 160..439.
  for (auto [x, y] : {std::pair{34, 160}, {1153, 160}, {34, 439}, {1153, 439}, {594, 300}})
    EXPECT_TRUE(near(at(out, x, y), 255, 0, 0)) << x << "," << y;
  for (auto [x, y] : {std::pair{33, 300}, {1154, 300}, {594, 159}, {594, 440}})
    EXPECT_TRUE(near(at(out, x, y), 0, 0, 0)) << x << "," << y;

  // No stored centre: only the upper-right quarter shows, in the lower-left corner.
  frame = solidFrame(594, 400, kBlack);
  out = composite(frame, imageWatermark(frame.size(), solidFrame(200, 100, kRed), {0, 0, 1}));
  EXPECT_TRUE(near(at(out, 0, 399), 255, 0, 0));
  EXPECT_TRUE(near(at(out, 99, 350), 255, 0, 0));
  EXPECT_TRUE(near(at(out, 100, 399), 0, 0, 0));
  EXPECT_TRUE(near(at(out, 0, 349), 0, 0, 0));
}

TEST(WatermarkPlacement, ImageOpacityBlendsOverTheFrame) {
  QImage half(100, 50, QImage::Format_ARGB32_Premultiplied);
  half.fill(qRgba(128, 0, 0, 128));  // premultiplied: red at alpha 0.5
  QImage frame = solidFrame(594, 400, 0xff0000ff);
  const QImage out = composite(frame, imageWatermark(frame.size(), half, {0.5f, 0.5f, 1}));
  EXPECT_TRUE(near(at(out, 297, 200), 128, 0, 127));
}

TEST(WatermarkPlacement, DegenerateScalesDrawNothingOrCoverTheFrame) {
  QImage frame = solidFrame(594, 400, kBlack);
  EXPECT_TRUE(unchanged(composite(frame, imageWatermark(frame.size(), solidFrame(200, 100, kRed), {0.5f, 0.5f, 0})),
                        kBlack));
  frame = solidFrame(594, 400, kBlack);
  EXPECT_TRUE(unchanged(composite(frame, imageWatermark(frame.size(), solidFrame(200, 100, kRed), {0.5f, 0.5f, -1})),
                        kBlack));
  frame = solidFrame(594, 400, kBlack);
  const QImage out = composite(frame, imageWatermark(frame.size(), solidFrame(200, 100, kRed), {0.5f, 0.5f, 1000}));
  EXPECT_TRUE(near(at(out, 0, 0), 255, 0, 0));
  EXPECT_TRUE(near(at(out, 593, 399), 255, 0, 0));
}

// --- Kinds ----------------------------------------------------------------------------------------------

TEST(WatermarkKinds, TypeAndTimeTextChooseWhatIsDrawn) {
  const QSize size(594, 400);
  struct Case {
    const char* what;
    unsigned type;
    bool timeText;
    bool withImage;
    bool drawsImage;
    bool drawsText;
  } cases[] = {
      {"text type, time text", kWatermarkText, true, true, false, true},
      {"text type, custom text image", kWatermarkText, false, true, true, false},
      {"image type ignores the time text choice", kWatermarkImage, true, true, true, false},
      {"image type without an image", kWatermarkImage, true, false, false, false},
      {"none", kWatermarkNone, true, true, false, false},
      {"unknown type", 7, true, true, false, false},
  };
  for (const auto& c : cases) {
    FrameInputs in = timeWatermark(size, {0.5f, 0.5f, 1});
    in.watermarkType = c.type;
    in.isTimeTextWatermark = c.timeText;
    if (c.withImage) in.watermarkImage = solidFrame(20, 10, kRed);
    QImage frame = solidFrame(size.width(), size.height(), kBlack);
    const QImage out = composite(frame, in);
    EXPECT_EQ(near(at(out, 297, 200), 255, 0, 0), c.drawsImage) << c.what;
    int lit = 0;  // white text pixels
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x) lit += at(out, x, y).g > 128;
    EXPECT_EQ(lit > 0 && !c.drawsImage, c.drawsText) << c.what;
  }
}

TEST(WatermarkKinds, TimeTextSitsInTheLowerLeftCornerWithItsOpacity) {
  const QSize size(594, 400);  // scale 1 at width 594: the text is drawn unscaled
  FrameInputs in = timeWatermark(size, {0, 0, 1});
  in.watermarkAlpha = 0.5f;
  const QImage text = saveImageWithText("2023-11-14 22:13:20", in.textWatermarkFont, Qt::white, 0.5f);
  ASSERT_FALSE(text.isNull());
  EXPECT_NEAR(maxAlpha(text), 128, 1);
  QImage frame = solidFrame(size.width(), size.height(), kBlack);
  const QImage out = composite(frame, in);
  const int top = size.height() - text.height();
  for (int y = 0; y < text.height(); ++y)
    for (int x = 0; x < text.width(); ++x) {
      const auto t = at(text, x, y);
      ASSERT_TRUE(near(at(out, x, top + y), t.r, t.g, t.b, 1)) << x << "," << y;
    }
  EXPECT_EQ(at(out, text.width() + 1, top - 1).g, 0);
}

TEST(WatermarkKinds, TimeTextStyleIndexFallsBackToTheFirstStyle) {
  const std::vector<std::string> styles = {"yyyy-MM-dd HH:mm:ss", "yyyy/MM/dd"};
  struct Case {
    int64_t index;
    std::string text;
  } cases[] = {
      {0, "2023-11-14 22:13:20"}, {1, "2023/11/14"}, {2, "2023-11-14 22:13:20"}, {99, "2023-11-14 22:13:20"},
      {-1, "2023-11-14 22:13:20"},
  };
  for (const auto& c : cases) EXPECT_EQ(timeTextForDate(styles, c.index, kDate), c.text) << c.index;
  EXPECT_EQ(timeTextForDate({}, 0, kDate), "");
}

// --- Texts, fonts, files --------------------------------------------------------------------------------

TEST(WatermarkText, RenderedImageHasTheMeasuredSizeAndColour) {
  const QFont font = watermarkFont("DejaVu Sans", 40);
  EXPECT_TRUE(saveImageWithText("", font, Qt::red, 1).isNull());
  EXPECT_EQ(saveImageWithText("", font, Qt::red, 1).size(), QSize(0, 0));

  const QImage one = saveImageWithText("WWW", font, Qt::red, 1);
  ASSERT_FALSE(one.isNull());
  EXPECT_GT(one.width(), 60);
  EXPECT_GE(one.height(), 40);
  EXPECT_EQ(maxAlpha(one), 255);
  const QImage two = saveImageWithText("WWW\nWWW", font, Qt::red, 1);
  EXPECT_EQ(two.width(), one.width());
  EXPECT_GT(two.height(), one.height() * 3 / 2) << "lines are laid out within the box";
  const QImage wide = saveImageWithText(std::string(400, 'W'), font, Qt::red, 1);
  EXPECT_LE(wide.width(), 1080);
}

TEST(WatermarkText, CacheRendersOnlyWhenTheTextOrItsAttributesChange) {
  WatermarkTextCache cache;
  const QFont font = watermarkFont("DejaVu Sans", 20);
  const QImage a = cache.imageWithText("12:00:00", font, Qt::red, 1);
  EXPECT_EQ(cache.imageWithText("12:00:00", font, Qt::red, 1).cacheKey(), a.cacheKey());
  EXPECT_NE(cache.imageWithText("12:00:01", font, Qt::red, 1).cacheKey(), a.cacheKey());
  const QImage b = cache.imageWithText("12:00:01", font, Qt::red, 1);
  EXPECT_NE(cache.imageWithText("12:00:01", font, Qt::blue, 1).cacheKey(), b.cacheKey());
  EXPECT_NE(cache.imageWithText("12:00:01", font, Qt::blue, 0.5f).cacheKey(), b.cacheKey());
}

TEST(WatermarkText, NoNameGivesTheSystemFontAtTheSizeAndAMissingFontSize20) {
  testenv::LogLines log;
  const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  struct Case {
    std::string name;
    double size;
    QString family;
    int pixelSize;
  } cases[] = {
      {"", 30, system, 30},
      {"", 13.7, system, 13},
      {"", 0, system, 20},
      {"NoSuchFont-xyz", 30, system, 20},
      {"DejaVu Sans", 30.7, "DejaVu Sans", 30},
      {"DejaVu Sans", 0.5, "DejaVu Sans", 20},
  };
  for (const auto& c : cases) {
    const QFont f = watermarkFont(c.name, c.size);
    EXPECT_EQ(f.family(), c.family) << c.name << " " << c.size;
    EXPECT_EQ(f.pixelSize(), c.pixelSize) << c.name << " " << c.size;
  }
  EXPECT_EQ(log.countStartingWith("Watermark font"), 1u);
}

namespace {

uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xff));
}

void putChunk(std::string& png, const std::string& type, const std::string& data) {
  put32(png, uint32_t(data.size()));
  const std::string chunk = type + data;
  png += chunk;
  put32(png, crc32(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()));
}

// A PNG that announces width x height and holds a few bytes of image data.
std::string pngAnnouncing(uint32_t width, uint32_t height) {
  std::string header;
  put32(header, width);
  put32(header, height);
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
  putChunk(png, "IEND", "");
  return png;
}

std::string writeFile(const std::string& name, const std::string& bytes) {
  const std::string path = testenv::home() + "/" + name;
  QFile f(QString::fromStdString(path));
  f.open(QIODevice::WriteOnly);
  f.write(bytes.data(), qint64(bytes.size()));
  return path;
}

}  // namespace

TEST(WatermarkFile, BadFilesAreSkippedWithALogLine) {
  testenv::LogLines log;
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", testenv::home() + "/none.png"},
      {"empty path", ""},
      {"corrupt", writeFile("corrupt.png", "\x89PNG\r\n\x1a\nnot a picture at all")},
      {"huge", writeFile("huge.png", pngAnnouncing(10000, 10000))},
  };
  for (const auto& c : cases) EXPECT_TRUE(loadWatermarkImage(c.path).isNull()) << c.what;
  EXPECT_EQ(log.countStartingWith("Watermark image"), std::size(cases));
  EXPECT_EQ(log.countStartingWith("Watermark image too large (10000x10000)"), 1u) << "refused before decoding";

  const std::string good = testenv::home() + "/good.png";
  ASSERT_TRUE(solidFrame(30, 20, kRed).save(QString::fromStdString(good)));
  const QImage image = loadWatermarkImage(good);
  EXPECT_EQ(image.size(), QSize(30, 20));
  EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
}

// --- Frames whose alpha the grab left undefined ------------------------------------------------------------

// The screen frames of a recording come with the X server's undefined alpha byte: everything the compositor
// paints (cursor, highlight, click ring, a text or image watermark) gives the same colour over them as over
// opaque frames.
TEST(UndefinedAlpha, PaintedColoursAreThoseOverAnOpaqueFrame) {
  const QSize size(320, 200);
  QImage opaque(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      reinterpret_cast<QRgb*>(opaque.scanLine(y))[x] = qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255);
  QImage watermark(60, 30, QImage::Format_ARGB32_Premultiplied);
  watermark.fill(qPremultiply(qRgba(255, 200, 0, 128)));
  for (const bool text : {false, true}) {
    SCOPED_TRACE(text ? "text watermark" : "image watermark");
    FrameInputs in = text ? timeWatermark(size, {0.5f, 0.5f, 1.0f}) : imageWatermark(size, watermark, {0.3f, 0.7f, 1.5f});
    in.mouseLocation = {150, 100};
    in.isShowMouse = true;
    in.cursor = standardArrowCursor();
    in.isMouseHight = true;
    in.isMouseClickEffect = true;
    QImage frame = opaque.copy();
    QImage undefined = opaque.copy();
    uint32_t seed = 1;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        seed = seed * 1664525u + 1013904223u;
        undefined.scanLine(y)[4 * x + 3] = static_cast<uint8_t>(seed >> 24);
      }
    FrameCompositor a, b;
    ClickState clickA{true, 30, {}}, clickB{true, 30, {}};
    const QImage want = a.appendMouseCursor(frame, in, clickA);
    const QImage got = b.appendMouseCursor(undefined, in, clickB);
    ASSERT_EQ(want.size(), got.size());
    int differing = 0, painted = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const comptest::Bgra p = at(want, x, y), q = at(got, x, y), o = at(opaque, x, y);
        if (p.b != q.b || p.g != q.g || p.r != q.r) ++differing;
        if (p.b != o.b || p.g != o.g || p.r != o.r) ++painted;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted, 1000) << "cursor, highlight, ring and watermark were painted";
  }
}
