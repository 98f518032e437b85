#pragma once
// The whiteboard: a window over the screen under the pointer whose content view is a second canvas host. Its
// close button hands the drawing back to the screen canvas; the controller and its drawing stay with the
// palette for the next time.
#include <memory>

#include "annotation/DrawView.h"
#include "annotation/FloatPanel.h"
#include "platform/ui/TitleBar.h"
#include "platform/ui/WindowController.h"

class DoodleWhiteWindow : public ui::WindowController, public ui::WindowDelegate {
 public:
  DoodleWhiteWindow();
  ~DoodleWhiteWindow() override;

  FloatPanel* panelWindow = nullptr;  // set and read by nothing
  // The whiteboard's canvas host (the window's content view).
  DrawView* drawView() const;

  std::string windowNibName() const override { return "DoodleWhiteWindow"; }
  void loadWindow() override;
  void windowDidLoad() override {}
  bool windowShouldClose(ui::Window& window) override;

  ui::TitleBar* titleStrip = nullptr;
};
