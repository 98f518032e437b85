#pragma once
// Popovers: a small window beside a rectangle of a view, holding a view controller's view. The view that holds
// the content view is the popover's frame. A transient popover closes on a click outside it.
#include <functional>
#include <memory>

#include "Geometry.h"
#include "WindowController.h"

namespace ui {

enum class PopoverBehavior { ApplicationDefined = 0, Transient = 1, Semitransient = 2 };

class Popover {
 public:
  Popover();
  virtual ~Popover();

  ViewController* contentViewController() const { return controller_.get(); }
  void setContentViewController(std::unique_ptr<ViewController> c);
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s);
  PopoverBehavior behavior = PopoverBehavior::ApplicationDefined;
  bool animates = true;

  // Shows the popover on the `edge` side of `rect` (in `view`'s coordinates; MinY is the bottom in an unflipped
  // view, the top in a flipped one), kept on the screen.
  virtual void showRelativeToRect(const Rect& rect, View* view, RectEdge edge);
  void close();
  void performClose() { close(); }
  bool isShown() const;
  // The popover's window while it exists (for tests and for the frame's look).
  Window* window() const { return window_.get(); }

  std::function<void(Popover&)> didClose;

 private:
  void windowHidden();
  std::unique_ptr<ViewController> controller_;
  Size contentSize_;
  std::unique_ptr<Window> window_;
  class Delegate;
  std::unique_ptr<Delegate> delegate_;
  bool shown_ = false;
};

}  // namespace ui
