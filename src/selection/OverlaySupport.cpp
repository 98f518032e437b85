#include "selection/OverlaySupport.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace overlay {

bool compositorRuns() { return false; }

void prepareOverlayWindow(ui::Window&) {}

void takeKeyboard(ui::Window& window) { window.makeKeyWindow(); }

void cutOut(ui::Window&, const ui::Rect&) {}

void setRotation(ui::View&, double) {}

}  // namespace overlay
