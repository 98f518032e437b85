#pragma once
// The borderless, transparent panel that covers one screen and carries a selection view. Mouse events that
// reach the window itself go to its mouse delegate and never further.
#include "platform/ui/Window.h"

class QVClipWindowMouseEventDelegate {
 public:
  virtual ~QVClipWindowMouseEventDelegate() = default;
  virtual void mouseMoved(const ui::Event&) {}
  virtual void mouseDown(const ui::Event&) {}
  virtual void mouseUp(const ui::Event&) {}
  virtual void mouseDragged(const ui::Event&) {}
};

class QVClipWindow : public ui::Panel {
 public:
  // The level the class sets; creators set their own after.
  static constexpr int kClipWindowLevel = 0x7FFFFFEF;

  QVClipWindow(const ui::Rect& contentRect, uint32_t styleMask);

  QVClipWindowMouseEventDelegate* mouseDelegate = nullptr;  // weak

  bool canBecomeKeyWindow() const override { return true; }
  bool canBecomeMainWindow() const override { return true; }
  void mouseMoved(const ui::Event& e) override;
  void mouseDown(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override;
  void mouseDragged(const ui::Event& e) override;
  void rightMouseUp(const ui::Event&) override {}
};
