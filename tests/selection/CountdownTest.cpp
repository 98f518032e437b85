// The countdown ring: its ticks, the images it shows, its one end report, and the launcher.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "UiTest.h"
#include "selection/CircleCounterView.h"

namespace {

struct Recorder : CircleCounterViewDelegate {
  int ends = 0;
  void counterDownFinished(CircleCounterView&) override { ++ends; }
};

std::string shown(const ui::ImageView* v) { return v->image() ? v->image().name() : ""; }

}  // namespace

TEST(CircleCounterView, TicksShowEachSecondOnceThenEnd) {
  for (float s : {3.0f, 5.0f, 10.0f}) {
    SCOPED_TRACE(s);
    ui::View host(ui::Rect(0, 0, 400, 300));
    auto* ring = host.addSubview(std::make_unique<CircleCounterView>(ui::Rect(100, 50, 200, 200)));
    Recorder delegate;
    ring->delegate = &delegate;
    ring->startWithSeconds(s);
    // The first tick runs at once and shows nothing.
    EXPECT_FLOAT_EQ(ring->timeLeft(), s + 1);
    EXPECT_EQ(shown(ring->imageView()), "");
    for (int left = static_cast<int>(s); left >= 1; --left) {
      ring->updateTime();
      EXPECT_FLOAT_EQ(ring->timeLeft(), float(left));
      EXPECT_EQ(shown(ring->imageBgView()), (left > 9 ? "0" : "00") + std::to_string(left));
      EXPECT_EQ(shown(ring->imageView()), std::to_string(left));
      EXPECT_TRUE(ring->isTurning()) << "one turn per tick";
      EXPECT_EQ(delegate.ends, 0);
    }
    ring->updateTime();
    EXPECT_EQ(delegate.ends, 1);
    EXPECT_TRUE(ring->isFinished());
    EXPECT_FLOAT_EQ(ring->timeLeft(), 0);
    EXPECT_EQ(ring->segments(), 29);
    EXPECT_FALSE(ring->isTurning());
    // Running stays set: nothing more happens, and a new start does nothing.
    ring->updateTime();
    ring->startWithSeconds(s);
    EXPECT_EQ(delegate.ends, 1);
  }
}

TEST(CircleCounterView, ImageNames) {
  struct Case { float t; const char* ring; const char* digit; };
  const Case cases[] = {{10, "010.png", "10.png"}, {3, "003.png", "3.png"}, {9, "009.png", "9.png"}, {1, "001.png", "1.png"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CircleCounterView::ringImageName(c.t), c.ring);
    EXPECT_EQ(CircleCounterView::digitImageName(c.t), c.digit);
    EXPECT_TRUE(CircleCounterView::countdownImage(c.ring)) << c.ring;
    EXPECT_TRUE(CircleCounterView::countdownImage(c.digit)) << c.digit;
  }
}

TEST(CircleCounterView, StartsThatDoNothingAndIntervals) {
  for (float bad : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    CircleCounterView ring(ui::Rect(0, 0, 44, 44));
    ring.startWithSeconds(bad);
    EXPECT_FALSE(ring.isRunning()) << bad;
    EXPECT_FLOAT_EQ(ring.timeLeft(), 20);
  }
  CircleCounterView fast(ui::Rect(0, 0, 44, 44));
  fast.startWithSeconds(0.05f, 0.1f);
  EXPECT_FLOAT_EQ(fast.tickInterval(), 0.005f);
  CircleCounterView plain(ui::Rect(0, 0, 44, 44));
  plain.startWithSeconds(3, 1, "%.1f");
  EXPECT_FLOAT_EQ(plain.tickInterval(), 1);
  EXPECT_EQ(plain.timeFormatString, "%.1f");
}

TEST(CircleCounterView, EndsWhenTheTimeLeftPassesZeroAndReportsOnlyInAView) {
  // 2.5 s with 1 s ticks never lands on zero exactly: it ends at the tick that passes it.
  ui::View host(ui::Rect(0, 0, 100, 100));
  auto* ring = host.addSubview(std::make_unique<CircleCounterView>(ui::Rect(0, 0, 44, 44)));
  Recorder delegate;
  ring->delegate = &delegate;
  ring->startWithSeconds(2.5f);
  int ticks = 1;
  while (!ring->isFinished() && ticks < 20) {
    ring->updateTime();
    ++ticks;
  }
  EXPECT_EQ(ticks, 5);  // 3.5, 2.5, 1.5, 0.5, then -0.5 ends it
  EXPECT_EQ(delegate.ends, 1);

  // A ring whose superview is gone reports nothing.
  CircleCounterView loose(ui::Rect(0, 0, 44, 44));
  Recorder nobody;
  loose.delegate = &nobody;
  loose.startWithSeconds(1);
  loose.updateTime();
  loose.updateTime();
  EXPECT_TRUE(loose.isFinished());
  EXPECT_EQ(nobody.ends, 0);
}

TEST(CircleCounterView, RunsOnItsTimersToTheEnd) {
  ui::View host(ui::Rect(0, 0, 100, 100));
  auto* ring = host.addSubview(std::make_unique<CircleCounterView>(ui::Rect(0, 0, 44, 44)));
  Recorder delegate;
  ring->delegate = &delegate;
  // 0.2 s: ticks of 0.02 s, 2.2 s in all.
  ring->startWithSeconds(0.2f, 1.0f);
  for (int i = 0; i < 100 && !ring->isFinished(); ++i) uitest::drain(100);
  EXPECT_TRUE(ring->isFinished());
  EXPECT_EQ(delegate.ends, 1);
}

TEST(CircleDownCounter, PlacesOneRingCentredAndStartsItByType) {
  ui::View host(ui::Rect(0, 0, 400, 300));
  EXPECT_EQ(CircleDownCounter::frameOfCircleViewOfSize({200, 200}, host), ui::Rect(100, 50, 200, 200));
  CircleCounterView* first = CircleDownCounter::showCircleDownWithSeconds(3, host, {200, 200}, 0);
  EXPECT_EQ(first->frame(), ui::Rect(100, 50, 200, 200));
  EXPECT_EQ(first->delegate, &CircleDownCounter::circleDownCounter());
  EXPECT_TRUE(first->isRunning());
  CircleCounterView* second = CircleDownCounter::showCircleDownWithSeconds(3, host, {100, 100}, 1);
  EXPECT_EQ(CircleDownCounter::circleViewInView(host), second);
  EXPECT_EQ(host.subviews().size(), 1u) << "the old ring left the view first";
  EXPECT_FLOAT_EQ(second->tickInterval(), 0.1f);
  EXPECT_EQ(second->timeFormatString, "%.1f");
  CircleCounterView* idle = CircleDownCounter::showCircleDownWithSeconds(3, host, {44, 44}, 9);
  EXPECT_FALSE(idle->isRunning());
  EXPECT_EQ(CircleDownCounter::showCircleDownWithSeconds(3, host)->frame().size, ui::Size({44, 44}));
}
