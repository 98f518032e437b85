#pragma once
// The main window. Closing it while another window is visible, or while a recording runs (status 1), only
// hides it; otherwise it closes, and as the last window it ends the application.
#include <functional>
#include <vector>

#include "platform/ui/Window.h"

class AppDelegate;

class HomeMainWindow : public ui::Window, public ui::WindowDelegate {
 public:
  HomeMainWindow();

  // The window's layout: makes every panel and control, connects them to the owner's outlets and gives each
  // control its action on the owner. setWindow runs after it.
  void loadLayout(AppDelegate& owner);

  // Windows that never keep the main window from closing (the annotation canvas registers its class here).
  static std::vector<std::function<bool(const ui::Window&)>>& ignoredWindowKinds();

  // The close control: the platform's close, or a toggle of the window instead.
  bool windowShouldClose(ui::Window&) override;
  void windowWillClose(ui::Window&) override;

  // What happens when this was the last window (the quit sequence; tests replace it).
  std::function<void()> onLastWindowClosed;
};
