#pragma once
// Controls: views with a target/action (a callback run with the control as sender), a tag, an enabled state and
// a value. Controls take their presses themselves: a press on a control never moves the window.
#include <functional>
#include <string>

#include "AttributedString.h"
#include "Font.h"
#include "View.h"

namespace ui {

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;

  explicit Control(const Rect& frame = Rect());
  explicit Control(const Coder& coder);

  const Action& action() const { return action_; }
  void setAction(Action action) { action_ = std::move(action); }
  // Runs the action with this control as sender; false when there is none.
  bool sendAction();

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool c) { continuous_ = c; }

  virtual std::string stringValue() const { return ""; }
  virtual void setStringValue(const std::string&) {}
  virtual double doubleValue() const;
  virtual void setDoubleValue(double v);
  long integerValue() const { return static_cast<long>(doubleValue()); }
  void setIntegerValue(long v) { setDoubleValue(static_cast<double>(v)); }
  int intValue() const { return static_cast<int>(integerValue()); }
  void setIntValue(int v) { setIntegerValue(v); }
  float floatValue() const { return static_cast<float>(doubleValue()); }
  void setFloatValue(float v) { setDoubleValue(v); }

  void mouseDown(const Event&) override {}
  bool mouseDownCanMoveWindow() const override { return false; }

 private:
  Action action_;
  bool enabled_ = true;
  bool continuous_ = false;
};

}  // namespace ui
