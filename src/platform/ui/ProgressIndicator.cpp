#include "ProgressIndicator.h"

#include <algorithm>
#include <cmath>

#include "Timer.h"

namespace ui {

ProgressIndicator::ProgressIndicator(const Rect& frame) : View(frame) {}

ProgressIndicator::~ProgressIndicator() {
  clearLifeToken();
  if (timer_) timer_->invalidate();
}

void ProgressIndicator::setStyle(ProgressIndicatorStyle s) {
  style_ = s;
  setNeedsDisplay();
}
void ProgressIndicator::setIndeterminate(bool i) {
  indeterminate_ = i;
  setNeedsDisplay();
}
void ProgressIndicator::setMinValue(double v) {
  min_ = v;
  setNeedsDisplay();
}
void ProgressIndicator::setMaxValue(double v) {
  max_ = v;
  setNeedsDisplay();
}
void ProgressIndicator::setDoubleValue(double v) {
  value_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  setNeedsDisplay();
}
void ProgressIndicator::setDisplayedWhenStopped(bool d) {
  displayedWhenStopped_ = d;
  setNeedsDisplay();
}
void ProgressIndicator::setAnimationPhase(int p) {
  phase_ = p;
  setNeedsDisplay();
}

void ProgressIndicator::startAnimation() {
  if (timer_) return;
  Weak<ProgressIndicator> self(this);
  timer_ = Timer::scheduledTimer(1.0 / 12, true, [self](Timer& t) {
    if (ProgressIndicator* p = self.get())
      p->setAnimationPhase(p->phase_ + 1);
    else
      t.invalidate();
  });
  setNeedsDisplay();
}

void ProgressIndicator::stopAnimation() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  setNeedsDisplay();
}

void ProgressIndicator::drawRect(const Rect&, GraphicsContext& ctx) {
  const Rect b = bounds();
  const bool animating = timer_ != nullptr;
  if (!animating && !displayedWhenStopped_ && (indeterminate_ || style_ == ProgressIndicatorStyle::Spinning)) return;
  const Color accent = Color::rgb255(0, 122, 255);
  if (style_ == ProgressIndicatorStyle::Spinning) {
    const double r = std::min(b.width(), b.height()) / 2;
    const Point c{b.midX(), b.midY()};
    for (int i = 0; i < 12; ++i) {
      const double a = (i * 30.0 - phase_ * 30.0) * M_PI / 180.0;
      const double alpha = 0.15 + 0.85 * ((12 - i) % 12) / 11.0;
      const Point p0{c.x + std::cos(a) * r * 0.45, c.y + std::sin(a) * r * 0.45};
      const Point p1{c.x + std::cos(a) * r * 0.9, c.y + std::sin(a) * r * 0.9};
      ctx.strokeLine(p0, p1, Color(0.4, 0.4, 0.4, alpha), std::max(1.5, r / 6));
    }
    return;
  }
  const double h = std::min(b.height(), 6.0);
  const Rect track(b.minX(), b.midY() - h / 2, b.width(), h);
  ctx.fillPath(BezierPath::bezierPathWithRoundedRect(track, h / 2, h / 2), Color(0.5, 0.5, 0.5, 0.25));
  if (indeterminate_) {
    const double w = track.width() / 4;
    const double span = track.width() + w;
    const double x = track.minX() - w + std::fmod(phase_ * span / 24.0, span);
    ctx.saveGraphicsState();
    ctx.clipToPath(BezierPath::bezierPathWithRoundedRect(track, h / 2, h / 2));
    ctx.fillRect(Rect(x, track.minY(), w, h), accent);
    ctx.restoreGraphicsState();
    return;
  }
  const double t = max_ != min_ ? (value_ - min_) / (max_ - min_) : 0;
  const Rect filled(track.minX(), track.minY(), track.width() * t, h);
  if (filled.width() > 0) ctx.fillPath(BezierPath::bezierPathWithRoundedRect(filled, h / 2, h / 2), accent);
}

}  // namespace ui
