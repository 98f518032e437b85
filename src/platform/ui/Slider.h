#pragma once
// A slider (horizontal, or vertical when taller than wide) and a stepper.
#include "Control.h"

namespace ui {

class Slider : public Control {
 public:
  explicit Slider(const Rect& frame = Rect());
  explicit Slider(const Coder& coder);

  double minValue() const { return min_; }
  void setMinValue(double v);
  double maxValue() const { return max_; }
  void setMaxValue(double v);
  double doubleValue() const override { return value_; }
  void setDoubleValue(double v) override;
  std::string stringValue() const override;
  void setStringValue(const std::string& s) override;
  bool isVertical() const { return frame().size.height > frame().size.width; }
  int numberOfTickMarks() const { return ticks_; }
  void setNumberOfTickMarks(int n);
  bool allowsTickMarkValuesOnly() const { return ticksOnly_; }
  void setAllowsTickMarkValuesOnly(bool b) { ticksOnly_ = b; }
  double closestTickMarkValueToValue(double v) const;
  const OptionalColor& trackFillColor() const { return fill_; }
  void setTrackFillColor(OptionalColor c);

  // The value a point of the slider's own coordinates stands for.
  double valueAtPoint(Point p) const;
  bool isFlipped() const override { return true; }
  void mouseDown(const Event& e) override;
  void drawRect(const Rect& dirtyRect, GraphicsContext& ctx) override;

 private:
  double clampValue(double v) const;
  double min_ = 0, max_ = 1, value_ = 0;
  int ticks_ = 0;
  bool ticksOnly_ = false;
  OptionalColor fill_;
};

class Stepper : public Control {
 public:
  explicit Stepper(const Rect& frame = Rect());
  explicit Stepper(const Coder& coder);

  double minValue() const { return min_; }
  void setMinValue(double v) { min_ = v; }
  double maxValue() const { return max_; }
  void setMaxValue(double v) { max_ = v; }
  double increment() const { return increment_; }
  void setIncrement(double v) { increment_ = v; }
  bool valueWraps() const { return wraps_; }
  void setValueWraps(bool w) { wraps_ = w; }
  double doubleValue() const override { return value_; }
  void setDoubleValue(double v) override;
  std::string stringValue() const override;
  void setStringValue(const std::string& s) override;

  // One step up or down, as a press on the upper or the lower half does.
  void step(bool up);
  bool isFlipped() const override { return true; }
  void mouseDown(const Event& e) override;
  void drawRect(const Rect& dirtyRect, GraphicsContext& ctx) override;

 private:
  double min_ = 0, max_ = 59, value_ = 0, increment_ = 1;
  bool wraps_ = true;
  int pressed_ = 0;  // 1 upper half, -1 lower half
};

}  // namespace ui
