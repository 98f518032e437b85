#include "state/HomeMainWindow.h"

#include "engine/QVRecordManager.h"
#include "platform/ui/Application.h"
#include "state/AppDelegate.h"

HomeMainWindow::HomeMainWindow()
    : ui::Window(ui::Rect(0, 0, 628, 197), ui::WindowStyleMask::Titled | ui::WindowStyleMask::Closable |
                                              ui::WindowStyleMask::Miniaturizable) {
  setDelegate(this);
  onLastWindowClosed = [] { AppDelegate::sharedInstance()->applicationShouldTerminateAfterLastWindowClosed(); };
}

std::vector<std::function<bool(const ui::Window&)>>& HomeMainWindow::ignoredWindowKinds() {
  static std::vector<std::function<bool(const ui::Window&)>> kinds;
  return kinds;
}

bool HomeMainWindow::windowShouldClose(ui::Window&) {
  AppDelegate* shared = AppDelegate::sharedInstance();
  if (ui::Application* app = ui::Application::shared()) {
    for (ui::Window* w : app->windows()) {
      if (w == this || dynamic_cast<HomeMainWindow*>(w)) continue;
      bool ignored = false;
      for (const auto& kind : ignoredWindowKinds()) ignored = ignored || kind(*w);
      if (!ignored && w->isVisible()) {
        shared->showHomeMainWindow();
        return false;
      }
    }
  }
  if (shared->recordManager()->status == QVRecordStatusRecording) {
    shared->showHomeMainWindow();
    return false;
  }
  return true;
}

void HomeMainWindow::windowWillClose(ui::Window&) {
  if (ui::Application* app = ui::Application::shared())
    for (ui::Window* w : app->windows())
      if (w != this && w->isVisible()) return;
  if (onLastWindowClosed) onLastWindowClosed();
}
