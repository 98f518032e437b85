#pragma once
// The camera window: a small floating window with the live camera picture while the camera picture-in-picture
// is on. The camera's name and the close button show while the pointer is over it; closing it switches the
// camera off.
#include <memory>

#include "platform/ui/WindowController.h"

namespace ui {
class ImageView;
class TextField;
class TitleBar;
class TrackingArea;
}  // namespace ui

class CaptrueVideoInputWindowController : public ui::WindowController, public ui::WindowDelegate {
 public:
  // The content size of the window.
  static constexpr double kWidth = 320;
  static constexpr double kHeight = 240;

  CaptrueVideoInputWindowController();
  ~CaptrueVideoInputWindowController() override;

  std::string windowNibName() const override { return "CaptrueVideoInputWindowController"; }
  void loadWindow() override;
  void windowDidLoad() override;

  void mouseEntered(const ui::Event& e) override;
  void mouseExited(const ui::Event& e) override;
  // The close button: the camera is switched off (which closes and releases this window).
  bool windowShouldClose(ui::Window& window) override;

  ui::ImageView* videoContentView = nullptr;  // the recorder puts each camera picture here
  ui::TextField* titleLabel = nullptr;        // the camera's name
  // The strip over the top of the picture with the name and the close button, shown while the pointer is in.
  ui::TitleBar* titleStrip = nullptr;

 private:
  void applyLook();
  std::shared_ptr<ui::TrackingArea> trackingArea_;
};
