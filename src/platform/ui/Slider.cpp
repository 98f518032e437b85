#include "Slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Window.h"

namespace ui {
namespace {

constexpr double kKnob = 16;

std::string number(double v) {
  char buf[64];
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

Slider::Slider(const Rect& frame) : Control(frame) {}
Slider::Slider(const Coder& coder) : Control(coder) {}

double Slider::clampValue(double v) const {
  v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  return ticksOnly_ ? closestTickMarkValueToValue(v) : v;
}

void Slider::setMinValue(double v) {
  min_ = v;
  value_ = clampValue(value_);
  setNeedsDisplay();
}

void Slider::setMaxValue(double v) {
  max_ = v;
  value_ = clampValue(value_);
  setNeedsDisplay();
}

void Slider::setDoubleValue(double v) {
  value_ = clampValue(v);
  setNeedsDisplay();
}

std::string Slider::stringValue() const { return number(value_); }
void Slider::setStringValue(const std::string& s) { setDoubleValue(std::strtod(s.c_str(), nullptr)); }

void Slider::setNumberOfTickMarks(int n) {
  ticks_ = std::max(0, n);
  setNeedsDisplay();
}

double Slider::closestTickMarkValueToValue(double v) const {
  if (ticks_ < 2) return v;
  const double step = (max_ - min_) / (ticks_ - 1);
  return min_ + std::round((v - min_) / step) * step;
}

void Slider::setTrackFillColor(OptionalColor c) {
  fill_ = std::move(c);
  setNeedsDisplay();
}

double Slider::valueAtPoint(Point p) const {
  const Rect b = bounds();
  double t;
  if (isVertical())  // the top is the maximum
    t = 1.0 - (p.y - b.minY() - kKnob / 2) / std::max(1.0, b.height() - kKnob);
  else
    t = (p.x - b.minX() - kKnob / 2) / std::max(1.0, b.width() - kKnob);
  return clampValue(min_ + std::clamp(t, 0.0, 1.0) * (max_ - min_));
}

void Slider::mouseDown(const Event& e) {
  Window* w = window();
  if (!isEnabled() || !w) return;
  Weak<Slider> self(this);
  auto moveTo = [&](const Event& ev) {
    const double v = valueAtPoint(convertPointFromView(ev.locationInWindow, nullptr));
    if (v == value_) return;
    setDoubleValue(v);
    if (isContinuous()) sendAction();
  };
  moveTo(e);
  if (!self) return;
  const Event up = w->trackMouse(e, [&](const Event& d) {
    if (self) moveTo(d);
  });
  if (!self) return;
  setDoubleValue(valueAtPoint(convertPointFromView(up.locationInWindow, nullptr)));
  sendAction();
}

void Slider::drawRect(const Rect&, GraphicsContext& ctx) {
  const Rect b = bounds();
  const double t = max_ != min_ ? (value_ - min_) / (max_ - min_) : 0;
  const Color track(0.5, 0.5, 0.5, 0.35);
  const Color fill = fill_ ? *fill_ : Color::rgb255(0, 122, 255);
  ctx.saveGraphicsState();
  if (!isEnabled()) ctx.setAlpha(0.5);
  Point knob;
  if (isVertical()) {
    const double x = b.midX();
    const double y0 = b.minY() + kKnob / 2, y1 = b.maxY() - kKnob / 2;
    const double ky = y1 - t * (y1 - y0);
    ctx.fillPath(BezierPath::bezierPathWithRoundedRect(Rect(x - 2, y0, 4, y1 - y0), 2, 2), track);
    ctx.fillPath(BezierPath::bezierPathWithRoundedRect(Rect(x - 2, ky, 4, y1 - ky), 2, 2), fill);
    knob = Point{x, ky};
  } else {
    const double y = b.midY();
    const double x0 = b.minX() + kKnob / 2, x1 = b.maxX() - kKnob / 2;
    const double kx = x0 + t * (x1 - x0);
    ctx.fillPath(BezierPath::bezierPathWithRoundedRect(Rect(x0, y - 2, x1 - x0, 4), 2, 2), track);
    ctx.fillPath(BezierPath::bezierPathWithRoundedRect(Rect(x0, y - 2, kx - x0, 4), 2, 2), fill);
    if (ticks_ > 1)
      for (int i = 0; i < ticks_; ++i) {
        const double tx = x0 + (x1 - x0) * i / (ticks_ - 1);
        ctx.fillRect(Rect(tx - 0.5, y + 6, 1, 4), track);
      }
    knob = Point{kx, y};
  }
  BezierPath k = BezierPath::bezierPathWithOvalInRect(Rect(knob.x - kKnob / 2 + 1, knob.y - kKnob / 2 + 1, kKnob - 2, kKnob - 2));
  ctx.fillPath(k, Color::whiteColor());
  k.lineWidth = 1;
  ctx.strokePath(k, Color(0, 0, 0, 0.3));
  ctx.restoreGraphicsState();
}

// ---------------------------------------------------------------- Stepper

Stepper::Stepper(const Rect& frame) : Control(frame) {}
Stepper::Stepper(const Coder& coder) : Control(coder) {}

void Stepper::setDoubleValue(double v) {
  value_ = std::clamp(v, min_, max_);
  setNeedsDisplay();
}

std::string Stepper::stringValue() const { return number(value_); }
void Stepper::setStringValue(const std::string& s) { setDoubleValue(std::strtod(s.c_str(), nullptr)); }

void Stepper::step(bool up) {
  double v = value_ + (up ? increment_ : -increment_);
  if (v > max_) v = wraps_ ? min_ : max_;
  if (v < min_) v = wraps_ ? max_ : min_;
  value_ = v;
  setNeedsDisplay();
}

void Stepper::mouseDown(const Event& e) {
  Window* w = window();
  if (!isEnabled() || !w) return;
  Weak<Stepper> self(this);
  const Point p = convertPointFromView(e.locationInWindow, nullptr);
  const bool up = p.y < bounds().midY();
  pressed_ = up ? 1 : -1;
  setNeedsDisplay();
  const Event release = w->trackMouse(e, {});
  if (!self) return;
  pressed_ = 0;
  setNeedsDisplay();
  if (mouseInRect(convertPointFromView(release.locationInWindow, nullptr), bounds())) {
    step(up);
    sendAction();
  }
}

void Stepper::drawRect(const Rect&, GraphicsContext& ctx) {
  const Rect b = bounds().insetBy(1, 1);
  BezierPath body = BezierPath::bezierPathWithRoundedRect(b, 4, 4);
  ctx.fillPath(body, Color::whiteColor());
  if (pressed_ != 0) {
    const Rect half = pressed_ > 0 ? Rect(b.minX(), b.minY(), b.width(), b.height() / 2)
                                   : Rect(b.minX(), b.midY(), b.width(), b.height() / 2);
    ctx.fillRect(half, Color(0, 0, 0, 0.12));
  }
  body.lineWidth = 1;
  ctx.strokePath(body, Color(0, 0, 0, 0.25));
  ctx.fillRect(Rect(b.minX() + 2, b.midY() - 0.25, b.width() - 4, 0.5), Color(0, 0, 0, 0.2));
  const Color arrow = isEnabled() ? Color(0, 0, 0, 0.75) : Color(0, 0, 0, 0.3);
  const double cx = b.midX();
  BezierPath a;
  a.moveToPoint({cx - 3, b.minY() + b.height() / 4 + 1.5});
  a.lineToPoint({cx, b.minY() + b.height() / 4 - 1.5});
  a.lineToPoint({cx + 3, b.minY() + b.height() / 4 + 1.5});
  a.moveToPoint({cx - 3, b.maxY() - b.height() / 4 - 1.5});
  a.lineToPoint({cx, b.maxY() - b.height() / 4 + 1.5});
  a.lineToPoint({cx + 3, b.maxY() - b.height() / 4 - 1.5});
  a.lineWidth = 1.5;
  ctx.strokePath(a, arrow);
}

}  // namespace ui
