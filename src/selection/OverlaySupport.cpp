#include "selection/OverlaySupport.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <vector>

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

void shapeToBorder(ui::Window& window, const ui::Rect& region, double width) {
  const ui::Rect bounds(0, 0, window.frame().size.width, window.frame().size.height);
  const ui::Rect outer = region.insetBy(-width, -width).intersection(bounds);
  std::vector<ui::Rect> frame = ui::Window::rectsOutside(outer, region);
  // A region over the whole window leaves no border on it: nothing of the window stays.
  if (frame.empty()) frame.push_back(ui::Rect(0, 0, 0, 0));
  window.setShapeRegion(frame);
}

}  // namespace overlay
