#pragma once
// A rectangle of a view in which the owner is told of the pointer entering, leaving and moving.
#include <cstdint>

#include "Geometry.h"
#include "Weak.h"

namespace ui {

class Responder;
class View;

class TrackingArea {
 public:
  enum Option : uint32_t {
    MouseEnteredAndExited = 0x01,
    MouseMoved = 0x02,
    CursorUpdate = 0x04,
    ActiveWhenFirstResponder = 0x10,
    ActiveInKeyWindow = 0x20,
    ActiveInActiveApp = 0x40,
    ActiveAlways = 0x80,
    AssumeInside = 0x100,
    InVisibleRect = 0x200,
    EnabledDuringMouseDrag = 0x400,
  };

  // The owner is not held; an area whose owner is gone sends nothing.
  TrackingArea(const Rect& rect, uint32_t options, Responder* owner);

  const Rect& rect() const { return rect_; }
  uint32_t options() const { return options_; }
  Responder* owner() const;
  View* view() const { return view_; }
  // Whether the pointer is inside, as far as the events sent so far go.
  bool isInside() const { return inside_; }

 private:
  friend class View;
  friend class Window;
  Rect rect_;
  uint32_t options_;
  Weak<Responder> owner_;
  View* view_ = nullptr;
  bool inside_ = false;
};

}  // namespace ui
