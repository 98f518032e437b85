#include "Control.h"

#include <cstdlib>

namespace ui {

Control::Control(const Rect& frame) : View(frame) {}

Control::Control(const Coder& coder) : View(coder) { enabled_ = coder.enabled; }

bool Control::sendAction() {
  if (!action_) return false;
  // The action may replace itself (or destroy the control): run a copy.
  Action a = action_;
  a(*this);
  return true;
}

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  setNeedsDisplay();
}

double Control::doubleValue() const { return std::strtod(stringValue().c_str(), nullptr); }

void Control::setDoubleValue(double v) { setStringValue(std::to_string(v)); }

}  // namespace ui
