#pragma once
// The popover of the annotation palette's pickers (transient, with a dark frame) and its content controller.
#include <memory>

#include "platform/ui/Popover.h"

class CustomPopover : public ui::Popover {
 public:
  explicit CustomPopover(std::unique_ptr<ui::ViewController> controller);
  CustomPopover(const ui::Rect& frame, std::unique_ptr<ui::ViewController> controller);

  // Shows as the platform does; the frame (the view that holds the content view) gets the background
  // (46, 53, 59).
  void showRelativeToRect(const ui::Rect& rect, ui::View* view, ui::RectEdge edge) override;

  static ui::Color frameColor() { return ui::Color::rgb255(46, 53, 59); }
};

class PopViewController : public ui::ViewController {
 public:
  void viewDidLoad() override;
  // Closes the window of the view and ends the application's current modal loop.
  void quit();
};
