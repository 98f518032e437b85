// The drawing palette's toggle, as the hot key and the menus reach it.
#include "platform/foundation/Log.h"
#include "state/AppDelegate.h"

std::function<void(AppDelegate&)>& AppDelegate::doodleToolToggle() {
  static std::function<void(AppDelegate&)> toggle;
  return toggle;
}

void AppDelegate::showDoodleToolAction(ui::Control*) {
  if (auto& toggle = doodleToolToggle()) {
    toggle(*sharedInstance());
    return;
  }
  foundation::consoleLog("drawing palette: the drawing tools are not installed");
}
