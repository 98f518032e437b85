// Screenshots of the main display.
#include "platform/foundation/Log.h"
#include "state/AppDelegate.h"

void AppDelegate::screenshort(ui::Control*) { foundation::consoleLog("screenshots: not built yet"); }
QImage AppDelegate::getmainDesktopImage() { return {}; }
void AppDelegate::saveImage(const QImage&) { foundation::consoleLog("screenshots: not built yet"); }
