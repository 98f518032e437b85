#pragma once
// The borderless, transparent, shadowless panel at the shielding level that covers one screen and carries the
// screen canvas. It may become the key window (and reports itself key) only while its flag says so.
//
// Where a compositing manager runs, the panel is an ARGB window, clear where nothing is drawn. Where none runs
// a clear window would show black, so the panel is shaped (Shape extension) to what its canvas has drawn and to
// its open text boxes: the desktop stays visible around the strokes. While the canvas takes the mouse there,
// the panel holds the pointer, since a shaped window takes presses only where it is drawn.
#include "platform/ui/Window.h"

class DrawTouchPointView;

class FloatPanel : public ui::Panel {
 public:
  explicit FloatPanel(const ui::Rect& contentRect);
  ~FloatPanel() override;

  bool isKeyWindow() const override { return isKeyWindow_; }
  void setIsKeyWindow(bool isKey) { isKeyWindow_ = isKey; }
  bool canBecomeKeyWindow() const override { return isKeyWindow_; }

  // As the window's own, and they keep the panel's shape and pointer hold in line.
  void setAlphaValue(double alpha);
  void setIgnoresMouseEvents(bool ignores);
  void orderFront();
  void makeKeyAndOrderFront();
  void orderOut();
  void close();

  // The canvas whose drawing shapes the panel (without a compositing manager).
  void followCanvas(DrawTouchPointView* canvas);
  // Reapplies the shape and the pointer hold (after a pop-up of the application took the pointer).
  void updateShape();
  void updatePointerHold();

 private:
  bool isKeyWindow_ = false;
  DrawTouchPointView* canvas_ = nullptr;  // weak: the content view's canvas
  bool holdsPointer_ = false;
};
