#include "selection/CircleCounterView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Weak.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"

using foundation::consoleLog;

namespace {
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

CircleCounterView::CircleCounterView(const ui::Rect& frame) : ui::View(frame) {
  setWantsLayer(true);
  layer()->setBackgroundColor(ui::Color::colorWithWhite(0.1, 0));
  layer()->setCornerRadius(10);
  imageBgView_ = addSubview(std::make_unique<ui::ImageView>(bounds()));
  imageView_ = addSubview(std::make_unique<ui::ImageView>(bounds()));
  imageBgView_->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
  imageView_->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
}

CircleCounterView::~CircleCounterView() {
  clearLifeToken();
  if (tickTimer_) tickTimer_->invalidate();
}

std::string CircleCounterView::ringImageName(float t) {
  char name[32];
  std::snprintf(name, sizeof name, t > 9 ? "0%.f.png" : "00%.f.png", t);
  return name;
}

std::string CircleCounterView::digitImageName(float t) {
  char name[32];
  std::snprintf(name, sizeof name, "%.f.png", t);
  return name;
}

ui::Image CircleCounterView::countdownImage(const std::string& fileName) {
  std::string name = fileName;
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) name.resize(name.size() - 4);
  return ui::Image::imageNamed(name);
}

void CircleCounterView::startWithSeconds(float s) {
  if (!(s > 0) || running_) return;
  startSeconds_ = s;
  tickStart_ = foundation::monotonicNow();
  ticks_ = 0;
  timeLeft_ = s + 2;
  running_ = true;
  segments_ = 0;
  finished_ = false;
  updateTime();
}

void CircleCounterView::startWithSeconds(float s, float i) {
  tickInterval_ = s < i ? s / 10 : i;
  startWithSeconds(s);
}

void CircleCounterView::startWithSeconds(float s, float i, const std::string& timeFormat) {
  timeFormatString = timeFormat;
  startWithSeconds(s, i);
}

void CircleCounterView::updateTime() {
  if (!running_) return;
  timeLeft_ -= tickInterval_;
  // The end comes once the time left reaches zero, whether or not the start was a whole number of ticks.
  if (timeLeft_ <= 0.0001f) {
    segments_ = 29;
    timeLeft_ = 0;
    setNeedsDisplay();
    ui::Weak<CircleCounterView> self(this);
    if (superview() && !finished_) {
      finished_ = true;
      if (delegate) delegate->counterDownFinished(*this);
    }
    if (!self) return;
    finished_ = true;
    stopAnimation();
    return;
  }
  // Each tick is due a whole number of intervals after the start, however late the one before ran, so that
  // a busy main loop does not stretch the countdown.
  ++ticks_;
  const double due = tickStart_ + ticks_ * static_cast<double>(tickInterval_);
  const double delay = std::max(0.0, due - foundation::monotonicNow());
  ui::Weak<CircleCounterView> self(this);
  tickTimer_ = ui::Timer::scheduledTimer(delay, false, [self](ui::Timer&) {
    if (CircleCounterView* ring = self.get()) ring->updateTime();
  });
  // The digits show from the length the ring was started with on.
  if (startSeconds_ + 1 > timeLeft_) {
    stopAnimation();
    imageBgView_->setImage(countdownImage(ringImageName(timeLeft_)));
    imageView_->setImage(countdownImage(digitImageName(timeLeft_)));
    startAnimtion(false);
  }
}

void CircleCounterView::startAnimtion(bool reverse) {
  setWantsLayer(true);
  // The ring turns about its centre without moving.
  ui::Layer* ring = imageBgView_->layer();
  const ui::Rect frame = ring->frame();
  ring->setAnchorPoint({0.5, 0.5});
  ring->setFrame(frame);
  ui::BasicAnimation turn = ui::BasicAnimation::rotation(reverse ? kTwoPi : 0, reverse ? 0 : kTwoPi, 1.0);
  turn.additive = true;
  turn.repeatCount = 1;
  ring->addAnimation(turn, "rotateAnimation");
  consoleLog("func:%s :::%.f", "-[CircleCounterView startAnimtion:]", timeLeft_);
}

void CircleCounterView::stopAnimation() {
  imageBgView_->layer()->removeAnimationForKey("rotateAnimation");
  consoleLog("func:%s :::%.f", "-[CircleCounterView stopAnimation]", timeLeft_);
}

bool CircleCounterView::isTurning() const { return imageBgView_->layer()->animationForKey("rotateAnimation") != nullptr; }

double CircleCounterView::turnAngle() const { return imageBgView_->layer()->presentationRotation(); }

// ---------------------------------------------------------------- launcher

CircleDownCounter& CircleDownCounter::circleDownCounter() {
  static CircleDownCounter* shared = new CircleDownCounter;
  return *shared;
}

ui::Rect CircleDownCounter::frameOfCircleViewOfSize(ui::Size size, const ui::View& v) {
  const ui::Rect b = v.bounds();
  return b.insetBy((b.size.width - size.width) / 2, (b.size.height - size.height) / 2);
}

CircleCounterView* CircleDownCounter::circleViewInView(ui::View& v) {
  for (ui::View* sub : v.subviews())
    if (auto* ring = dynamic_cast<CircleCounterView*>(sub)) return ring;
  return nullptr;
}

void CircleDownCounter::removeCircleViewFromView(ui::View& v) {
  if (CircleCounterView* ring = circleViewInView(v)) ring->removeFromSuperview();
}

CircleCounterView* CircleDownCounter::showCircleDownWithSeconds(float s, ui::View& v, ui::Size size, int type) {
  removeCircleViewFromView(v);
  CircleCounterView* ring = v.addSubview(std::make_unique<CircleCounterView>(frameOfCircleViewOfSize(size, v)));
  ring->delegate = &circleDownCounter();
  switch (type) {
    case 0: ring->startWithSeconds(s); break;
    case 1:
      ring->numberFont = ui::Font::fontWithName("Courier-Bold", 15);
      ring->startWithSeconds(s, 0.1f, "%.1f");
      break;
    case 2:
      ring->circleIncre = true;
      ring->startWithSeconds(s);
      break;
    case 3:
      ring->circleIncre = true;
      ring->numberFont = ui::Font::fontWithName("Courier-Bold", 15);
      ring->startWithSeconds(s, 0.1f, "%.1f");
      break;
    default: break;
  }
  return ring;
}

void CircleDownCounter::counterDownFinished(CircleCounterView& counter) { counter.removeFromSuperview(); }
