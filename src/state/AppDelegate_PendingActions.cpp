// Actions of concerns that are not built yet, which the main window's controls already send. Each does
// nothing (or answers "no") here; the concern's own file defines it and takes it out of this file.
#include "state/AppDelegate.h"

void AppDelegate::captrueChangeAction(ui::PopUpButton*) {}
void AppDelegate::captrueSwitchAction(ui::PopUpButton*) {}
void AppDelegate::refreshStateMenuItem() {}
void AppDelegate::eventMonitorHandler(const ui::Event&) {}
void AppDelegate::showDoodleToolAction(ui::Control*) {}
void AppDelegate::showHelp(ui::MenuItem*) {}
