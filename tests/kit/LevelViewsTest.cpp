// The level bar and the sound wave as they draw: track heights for progress values, the wave's columns, lines
// and outline mask.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "UiTest.h"
#include "kit/LevelViews.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {

struct Fixture : ::testing::Test {
  Window window{Rect(80, 80, 400, 200), WindowStyleMask::Titled};
  void SetUp() override { window.orderFront(); }
  template <class T>
  T* add(std::unique_ptr<T> v) {
    return window.contentView()->addSubview(std::move(v));
  }
};

}  // namespace

using LevelBarTest = Fixture;

TEST_F(LevelBarTest, TrackHeightIsProgressTimesBarHeightFromTheBottom) {
  struct Case {
    float progress;
    double trackHeight;
  } cases[] = {{0, 0}, {0.5f, 50}, {1, 100}, {1.3f, 130}, {0.25f, 25}};
  for (const Case& c : cases) {
    auto* bar = add(std::make_unique<NSVertProgressView>(Rect(20, 20, 6, 100)));
    bar->setTrackColor(Color::cyanColor());
    EXPECT_EQ(bar->trackView()->frame(), Rect(0, 0, 6, 0)) << "a new bar shows only the trough";
    bar->setProgress(c.progress);
    EXPECT_EQ(bar->trackView()->frame().size.height, 0) << "the track follows on the main queue";
    uitest::drain();
    EXPECT_EQ(bar->trackView()->frame(), Rect(0, 0, 6, c.progress * 100.0)) << c.progress;
    EXPECT_NEAR(bar->trackView()->frame().size.height, c.trackHeight, 1e-4);
    bar->removeFromSuperview();
  }
}

TEST_F(LevelBarTest, LooksAndABurstEndsOnTheLastValue) {
  auto* bar = add(std::make_unique<NSVertProgressView>(Rect(20, 20, 6, 100)));
  bar->setTrackColor(Color::cyanColor());
  EXPECT_EQ(bar->layer()->backgroundColor(), Color::rgb255(49, 49, 61));
  EXPECT_EQ(bar->layer()->cornerRadius(), 3);
  EXPECT_TRUE(bar->layer()->masksToBounds());
  EXPECT_EQ(bar->trackView()->layer()->cornerRadius(), 3);
  EXPECT_EQ(bar->trackView()->layer()->backgroundColor(), Color::cyanColor());
  for (float p : {0.1f, 0.9f, 0.3f}) bar->setProgress(p);
  uitest::drain();
  EXPECT_FLOAT_EQ(bar->trackView()->frame().size.height, 30);
  // Drawn: cyan near the bottom, trough above the track; over 1 the track fills the whole bar.
  const QImage half = uitest::render(*bar);
  EXPECT_EQ(uitest::pixel(half, *bar, Point{3, 10}), QColor(0, 255, 255));
  EXPECT_EQ(uitest::pixel(half, *bar, Point{3, 70}), QColor(49, 49, 61));
  bar->setProgress(1.3f);
  uitest::drain();
  const QImage over = uitest::render(*bar);
  EXPECT_EQ(over.size(), QSize(6, 100)) << "the part above the bar is not shown";
  EXPECT_EQ(uitest::pixel(over, *bar, Point{3, 95}), QColor(0, 255, 255));
}

TEST_F(LevelBarTest, MetersFromOtherThreadsHandOnlyValuesAndCoalesce) {
  // Levels arrive from a capture thread; the bar may go before their updates run.
  auto* bar = add(std::make_unique<NSVertProgressView>(Rect(20, 20, 6, 100)));
  auto* wave = add(std::make_unique<VLVoiceWaveView>(Rect(40, 20, 300, 68)));
  std::vector<std::thread> meters;
  for (int t = 0; t < 4; ++t)
    meters.emplace_back([bar, wave, t] {
      for (int i = 0; i <= 500; ++i) {
        bar->setProgress(t == 0 && i == 500 ? 0.75f : 0.1f);
        wave->updateSampleData();
      }
    });
  for (auto& m : meters) m.join();
  bar->setProgress(0.75f);
  uitest::drain();
  EXPECT_FLOAT_EQ(bar->trackView()->frame().size.height, 75);
  bar->setProgress(0.2f);
  wave->updateSampleData();
  bar->removeFromSuperview();
  wave->removeFromSuperview();
  uitest::drain();  // the two updates find their views gone
}

using WaveTest = Fixture;

TEST_F(WaveTest, ColumnsAreFloorWidthPlusOneAtHalfAPoint) {
  struct Case {
    double width;
    size_t columns;
  } cases[] = {{300, 301}, {10.7, 11}, {0, 1}};
  for (const Case& c : cases) {
    VLVoiceWaveView wave(Rect(0, 0, c.width, 68));
    EXPECT_EQ(wave.pointArray().size(), c.columns) << c.width;
    for (const VoiceStroke& s : wave.pointArray()) {
      EXPECT_EQ(s.point_y, 0.5f);
      EXPECT_FALSE(s.isRecording);
      EXPECT_EQ(s.strokeWidth, 1.0);
      EXPECT_EQ(s.blendMode, 0);
    }
  }
  VLVoiceWaveView negative(Rect(0, 0, 10, 68));
  negative.width = -1;
  EXPECT_TRUE(negative.pointArray().empty());
}

TEST_F(WaveTest, ResizingChangesTheWidthButNotTheColumns) {
  auto* wave = add(std::make_unique<VLVoiceWaveView>(Rect(0, 0, 300, 68)));
  EXPECT_EQ(wave->initialFrame, Rect(0, 0, 300, 68));
  EXPECT_EQ(wave->pointArray().size(), 301u);
  wave->setFrame(Rect(0, 0, 200, 68));
  EXPECT_EQ(wave->width, 200);
  EXPECT_EQ(wave->pointArray().size(), 301u);
  VLVoiceWaveView loose(Rect(0, 0, 300, 68));
  loose.setFrame(Rect(0, 0, 100, 68));
  EXPECT_EQ(loose.width, 300) << "without a superview the width stays";
}

TEST_F(WaveTest, DrawsOneLinePerColumnAroundTheCentreLine) {
  auto* wave = add(std::make_unique<VLVoiceWaveView>(Rect(0, 0, 300, 68)));
  auto& cols = wave->pointArray();
  // A line of width 1 at x = i covers half of two pixels: neighbours of the same level fill pixel i, and keep
  // the outline mask flat there.
  for (int i : {9, 10, 11}) cols[i].point_y = 34;  // full height
  for (int i : {19, 20, 21}) {
    cols[i].point_y = 10;
    cols[i].isRecording = true;  // green
  }
  for (int i : {29, 30, 31}) cols[i].point_y = std::nanf("");  // counts as 0
  const QImage img = uitest::render(*wave);
  auto at = [&](double x, double y) { return uitest::pixel(img, *wave, Point{x + 0.5, y}); };
  // Two half-covering lines give three quarters of full alpha.
  auto isColour = [](const QColor& c, int r, int g, int b) {
    return c.alpha() >= 185 && std::abs(c.red() - r) < 8 && std::abs(c.green() - g) < 8 && std::abs(c.blue() - b) < 8;
  };
  EXPECT_TRUE(isColour(at(10, 1), 255, 255, 255)) << "a level of 34 in a view 68 high spans the full height";
  EXPECT_TRUE(isColour(at(10, 67), 255, 255, 255));
  EXPECT_TRUE(isColour(at(20, 43), 0, 255, 0));
  EXPECT_TRUE(isColour(at(20, 25), 0, 255, 0));
  EXPECT_EQ(at(20, 46).alpha(), 0) << "a level of 10 ends 10 points from the centre line";
  EXPECT_GT(at(5, 34.2).alpha(), 0) << "a resting column is a short line";
  EXPECT_EQ(at(5, 36).alpha(), 0);
  EXPECT_EQ(at(30, 36).alpha(), 0);
  EXPECT_FALSE(wave->islock) << "islock is set only while drawing";

  // The outline mask: the columns' tops and their mirror image about the middle of the drawn rectangle.
  ASSERT_TRUE(wave->shapeLayer);
  EXPECT_EQ(wave->layer()->mask(), wave->shapeLayer);
  EXPECT_EQ(wave->shapeLayer->fillColor(), Color::whiteColor());
  EXPECT_EQ(wave->shapeLayer->lineWidth(), 1.5);
  const BezierPath& mask = wave->shapeLayer->path();
  ASSERT_EQ(mask.elementCount(), 2 * (1 + 301 + 1));
  EXPECT_EQ(mask.elements()[0].p[0], (Point{0, 34}));
  EXPECT_EQ(mask.elements()[1 + 10].p[0], (Point{10, 68}));
  EXPECT_EQ(mask.elements()[303 + 1 + 10].p[0], (Point{10, 0})) << "mirrored: y -> 68 - y";
  EXPECT_EQ(mask.elements()[302].p[0], (Point{300, 34}));
}

TEST_F(WaveTest, AListChangedBetweenRedrawsDrawsWithItsCountThen) {
  auto* wave = add(std::make_unique<VLVoiceWaveView>(Rect(0, 0, 100, 68)));
  auto& cols = wave->pointArray();
  // The metering's edit: drop the first column, insert a new one before the last.
  cols.erase(cols.begin());
  VoiceStroke loud;
  loud.point_y = 20;
  cols.insert(cols.end() - 1, loud);
  cols.pop_back();
  cols.pop_back();
  ASSERT_EQ(cols.size(), 99u);
  const QImage img = uitest::render(*wave);
  EXPECT_EQ(wave->shapeLayer->path().elementCount(), 2 * (1 + 99 + 1));
  EXPECT_EQ(uitest::pixel(img, *wave, Point{99.5, 34.2}).alpha(), 0) << "column 99 is gone";
}
