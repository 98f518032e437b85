// Record control: start and stop, pause and resume, the camera switch.
#include "platform/foundation/Log.h"
#include "state/AppDelegate.h"

void AppDelegate::recordScreenClicked(ui::Control*) { foundation::consoleLog("record control: not built yet"); }
void AppDelegate::pauseOrResumeAction(ui::Control*) { foundation::consoleLog("record control: not built yet"); }
void AppDelegate::OnorOffCaptrueCamera(ui::Control*) { foundation::consoleLog("record control: not built yet"); }
