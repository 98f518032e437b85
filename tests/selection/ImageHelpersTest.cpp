// The image helpers: resizing to fill and to cover, joining side by side, the vertical flip, nine- and
// three-part stretching, JPEG factors and file kinds by extension, and the guards for empty sizes and data.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "UiTest.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "selection/TFImage.h"
#include "support/TestEnv.h"

namespace {

// w x h points, filled with the colour; optionally a second colour over the right (or lower) half.
ui::Image solid(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(c);
  return ui::Image::fromQImage(img);
}

// Left half red, right half blue (a 200 x 100 strip by default), with a green square in the middle.
ui::Image strip(int w = 200, int h = 100) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::red);
  QPainter p(&img);
  p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
  p.fillRect(w / 2 - 10, h / 2 - 10, 20, 20, Qt::green);
  p.end();
  return ui::Image::fromQImage(img);
}

QRgb at(const ui::Image& i, int x, int y) { return i.toQImage().pixel(x, y) & 0xffffff; }

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
bool isJpeg(const std::vector<uint8_t>& d) { return d.size() > 3 && d[0] == 0xff && d[1] == 0xd8; }
bool isPng(const std::vector<uint8_t>& d) { return d.size() > 8 && d[0] == 0x89 && d[1] == 'P'; }

class ImageHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override { uitest::ensureApplication(); }
};

}  // namespace

TEST_F(ImageHelpersTest, ResizingFillsOrCoversAndRefusesEmptySizes) {
  // 200 x 100 to 100 x 100: the centred square (blue right of x 50, red left of it, green in the middle).
  const ui::Image filled = TFImage::resizeImage1(strip(), {100, 100});
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled.size(), (ui::Size{100, 100}));
  EXPECT_EQ(at(filled, 10, 50), QColor(Qt::red).rgb() & 0xffffff);
  EXPECT_EQ(at(filled, 90, 50), QColor(Qt::blue).rgb() & 0xffffff);
  EXPECT_EQ(at(filled, 50, 50), QColor(Qt::green).rgb() & 0xffffff);

  const ui::Image covered = TFImage::resizeImage2(strip(), {100, 100});
  ASSERT_TRUE(covered);
  EXPECT_EQ(covered.size(), (ui::Size{100, 100})) << "the target's size, the picture centred on it";
  EXPECT_EQ(at(covered, 50, 50), QColor(Qt::green).rgb() & 0xffffff);
  EXPECT_EQ(at(covered, 2, 50), QColor(Qt::red).rgb() & 0xffffff);
  const ui::Image same = TFImage::resizeImage2(strip(), {200, 100});
  EXPECT_EQ(at(same, 5, 5), QColor(Qt::red).rgb() & 0xffffff);
  EXPECT_EQ(at(same, 195, 5), QColor(Qt::blue).rgb() & 0xffffff);

  struct Case { const char* name; ui::Image image; ui::Size size; };
  const Case empty[] = {{"no image", {}, {10, 10}}, {"zero target", strip(), {0, 10}},
                        {"zero-sized source", solid(0, 0, Qt::red), {10, 10}}, {"negative", strip(), {-5, 10}}};
  for (const Case& k : empty) {
    EXPECT_FALSE(TFImage::resizeImage1(k.image, k.size)) << k.name;
    EXPECT_FALSE(TFImage::resizeImage2(k.image, k.size)) << k.name;
    EXPECT_FALSE(TFImage::resizeImage(k.image, k.size)) << k.name;
  }
  // The magnifier's enlargement keeps pixels sharp.
  QImage two(2, 1, QImage::Format_ARGB32_Premultiplied);
  two.setPixel(0, 0, qRgb(255, 0, 0));
  two.setPixel(1, 0, qRgb(0, 0, 255));
  const ui::Image big = TFImage::resizeImage(ui::Image::fromQImage(two), {80, 40});
  EXPECT_EQ(at(big, 39, 20), 0xff0000u);
  EXPECT_EQ(at(big, 40, 20), 0x0000ffu);
}

TEST_F(ImageHelpersTest, JoiningStandsImagesOnACommonBottomAndSkipsMissingOnes) {
  const ui::Image joined = TFImage::jointedImageWithImages({solid(10, 20, Qt::red), ui::Image(), solid(30, 5, Qt::blue)});
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined.size(), (ui::Size{40, 20}));
  EXPECT_EQ(at(joined, 5, 0), 0xff0000u);
  EXPECT_EQ(at(joined, 20, 19), 0x0000ffu) << "the second at x 10, on the bottom edge";
  EXPECT_EQ(joined.toQImage().pixel(20, 10) >> 24, 0u) << "above the short image: nothing";
  EXPECT_FALSE(TFImage::jointedImageWithImages({}));
}

TEST_F(ImageHelpersTest, TheFlipIsAboutTheImagesOwnHeight) {
  for (int h : {10, 300}) {
    QImage img(4, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::blue);
    for (int x = 0; x < 4; ++x) img.setPixel(x, 0, qRgb(255, 0, 0));  // the top row red
    const QImage flipped = TFImage::getCIImageWithNSImage(ui::Image::fromQImage(img));
    ASSERT_EQ(flipped.size(), QSize(4, h));
    EXPECT_EQ(flipped.pixel(0, h - 1) & 0xffffff, 0xff0000u) << h;
    EXPECT_EQ(flipped.pixel(0, 0) & 0xffffff, 0x0000ffu) << h;
  }
  EXPECT_TRUE(TFImage::getCIImageWithNSImage(ui::Image()).isNull());
  EXPECT_TRUE(TFImage::getCGImageRefFromNSImage(ui::Image()).isNull());
  EXPECT_FALSE(TFImage::getNSImageWithCGImageRef(QImage()));
  EXPECT_EQ(TFImage::getNSImageWithCGImageRef(QImage(7, 3, QImage::Format_RGB32)).size(), (ui::Size{7, 3}));
}

TEST_F(ImageHelpersTest, StretchingKeepsTheCaps) {
  // 30 x 10: red left cap of 10, green middle of 10, blue right cap of 10.
  QImage img(30, 10, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::green);
  QPainter p(&img);
  p.fillRect(0, 0, 10, 10, Qt::red);
  p.fillRect(20, 0, 10, 10, Qt::blue);
  p.end();
  const TFImage caps(ui::Image::fromQImage(img));
  const ui::Image wide = caps.stretchableImageWithLeftCapWidth(10, 80, 10);
  EXPECT_EQ(wide.size(), (ui::Size{100, 10}));
  EXPECT_EQ(at(wide, 5, 5), 0xff0000u);
  EXPECT_EQ(at(wide, 50, 5), 0x00ff00u);
  EXPECT_EQ(at(wide, 95, 5), 0x0000ffu);
  const ui::Image noMiddle = caps.stretchableImageWithLeftCapWidth(10, 0, 10);
  EXPECT_EQ(noMiddle.size(), (ui::Size{20, 10}));
  EXPECT_EQ(at(noMiddle, 5, 5), 0xff0000u);
  EXPECT_EQ(at(noMiddle, 15, 5), 0x0000ffu) << "the caps joined";

  // Nine parts: a 30 x 30 with a red 10-point frame round a green centre, to 90 x 60.
  QImage nine(30, 30, QImage::Format_ARGB32_Premultiplied);
  nine.fill(Qt::red);
  QPainter q(&nine);
  q.fillRect(10, 10, 10, 10, Qt::green);
  q.fillRect(0, 0, 10, 10, Qt::blue);  // top-left corner blue
  q.end();
  const ui::Image big = TFImage(ui::Image::fromQImage(nine)).stretchableImageWithSize({90, 60}, {10, 10, 10, 10});
  EXPECT_EQ(big.size(), (ui::Size{90, 60}));
  EXPECT_EQ(at(big, 5, 5), 0x0000ffu) << "the top-left corner stays at the top left";
  EXPECT_EQ(at(big, 45, 30), 0x00ff00u);
  EXPECT_EQ(at(big, 45, 5), 0xff0000u);
  EXPECT_EQ(at(big, 85, 55), 0xff0000u);
  EXPECT_EQ(at(big, 11, 11), 0x00ff00u);
}

TEST_F(ImageHelpersTest, JpegFactorsAndFileKinds) {
  // A noisy picture, so that the factor changes the size.
  QImage noise(200, 200, QImage::Format_RGB32);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) & 255));
  const ui::Image image = ui::Image::fromQImage(noise);
  const std::vector<uint8_t> high = TFImage::compressedImageDataWithImg(image, 1.0);
  const std::vector<uint8_t> low = TFImage::compressedImageDataWithImg(image, 0.1);
  ASSERT_TRUE(isJpeg(high));
  ASSERT_TRUE(isJpeg(low));
  EXPECT_LT(low.size(), high.size());
  EXPECT_EQ(TFImage::compressedImageDataWithImg(image, 7.0), high) << "factors above 1 are 1";
  EXPECT_TRUE(isJpeg(TFImage::compressedImageDataWithImg(image, 0))) << "a factor of 0 still encodes";
  EXPECT_TRUE(TFImage::compressedImageDataWithImg(ui::Image(), 0.5).empty());

  // Aiming: larger than the data gives the best quality, not a factor above 1; nothing to compress gives none.
  const std::vector<uint8_t> png = image.pngData();
  EXPECT_EQ(TFImage::compressImgData(png, 100000), high);
  const std::vector<uint8_t> small = TFImage::compressImgData(png, 5);
  ASSERT_TRUE(isJpeg(small));
  EXPECT_LT(small.size(), high.size());
  EXPECT_TRUE(TFImage::compressImgData({}, 10).empty()) << "no division by a zero length";
  EXPECT_TRUE(TFImage::compressImgData({1, 2, 3}, 10).empty()) << "not an image";
  EXPECT_TRUE(isJpeg(TFImage::compressImgData(png, -3)));

  const std::string dir = testenv::home() + "/shots";
  std::filesystem::create_directories(dir);
  struct Case { const char* name; bool jpeg; };
  const Case cases[] = {{"a.jpg", true}, {"b.JPG", true}, {"c.jpeg", true}, {"d.Jpeg", true},
                        {"e.png", false}, {"f", false}, {"g.jpg.png", false}, {"jpg", false}};
  for (const Case& k : cases) {
    const std::string path = dir + "/" + k.name;
    ASSERT_TRUE(TFImage::saveImage(image, path)) << k.name;
    const std::vector<uint8_t> d = fileBytes(path);
    EXPECT_EQ(isJpeg(d), k.jpeg) << k.name;
    EXPECT_EQ(isPng(d), !k.jpeg) << k.name;
  }
  EXPECT_FALSE(TFImage::saveImage(image, dir + "/missing/folder/x.png"));
  EXPECT_FALSE(TFImage::saveImage(ui::Image(), dir + "/none.png"));
}

TEST_F(ImageHelpersTest, AViewsPicture) {
  ui::Window window(ui::Rect(0, 0, 120, 80), ui::WindowStyleMask::Borderless);
  auto* v = window.contentView()->addSubview(std::make_unique<ui::View>(ui::Rect(10, 10, 60, 40)));
  v->setWantsLayer(true);
  v->layer()->setBackgroundColor(ui::Color::colorWithDeviceRed(1, 0, 0, 1));
  window.orderFront();
  uitest::drain();
  for (const ui::Image& shot : {TFImage::imageFromView(*v), static_cast<const ui::Image&>(TFImage::imageWithNSView(*v))}) {
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot.size(), (ui::Size{60, 40}));
    EXPECT_EQ(at(shot, 30, 20), 0xff0000u);
  }
}
