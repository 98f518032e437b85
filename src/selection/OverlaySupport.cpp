#include "selection/OverlaySupport.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace overlay {

bool compositorRuns() { return ui::Window::compositingManagerRunning(); }

void prepareOverlayWindow(ui::Window& window) { window.setBypassesWindowManager(true); }

void cutOut(ui::Window& window, const ui::Rect& hole) {
  if (hole.isEmpty()) {
    window.clearShapeRegion();
    return;
  }
  const ui::Rect bounds(0, 0, window.frame().size.width, window.frame().size.height);
  window.setShapeRegion(ui::Window::rectsOutside(bounds, hole));
}

}  // namespace overlay
