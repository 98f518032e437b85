#pragma once
// Progress indicators: a bar (determinate, or a moving stripe when indeterminate) or a spinning wheel.
#include <memory>

#include "View.h"

namespace ui {

class Timer;

enum class ProgressIndicatorStyle { Bar = 0, Spinning = 1 };

class ProgressIndicator : public View {
 public:
  explicit ProgressIndicator(const Rect& frame = Rect());
  ~ProgressIndicator() override;

  ProgressIndicatorStyle style() const { return style_; }
  void setStyle(ProgressIndicatorStyle s);
  bool isIndeterminate() const { return indeterminate_; }
  void setIndeterminate(bool i);
  double minValue() const { return min_; }
  void setMinValue(double v);
  double maxValue() const { return max_; }
  void setMaxValue(double v);
  double doubleValue() const { return value_; }
  void setDoubleValue(double v);
  void incrementBy(double delta) { setDoubleValue(value_ + delta); }
  bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
  void setDisplayedWhenStopped(bool d);
  bool isAnimating() const { return timer_ != nullptr; }
  void startAnimation();
  void stopAnimation();
  // The animation's step (tests draw a given step).
  int animationPhase() const { return phase_; }
  void setAnimationPhase(int p);

  void drawRect(const Rect& dirtyRect, GraphicsContext& ctx) override;

 private:
  ProgressIndicatorStyle style_ = ProgressIndicatorStyle::Bar;
  bool indeterminate_ = true;
  double min_ = 0, max_ = 100, value_ = 0;
  bool displayedWhenStopped_ = true;
  std::shared_ptr<Timer> timer_;
  int phase_ = 0;
};

}  // namespace ui
