// Actions of concerns that are not built yet, which the main window's controls already send. Each does
// nothing (or answers "no") here; the concern's own file defines it and takes it out of this file.
#include "state/AppDelegate.h"

void AppDelegate::audioChangeAction(ui::PopUpButton*) {}
void AppDelegate::systemAudioBoxChange(ui::PopUpButton*) {}
void AppDelegate::micphoneBoxChange(ui::PopUpButton*) {}
bool AppDelegate::checkCapture(bool) { return true; }  // camera access needs no grant on X11
void AppDelegate::showScreenRecordingPrompt() {}
void AppDelegate::startSetsItemChangeAction(ui::PopUpButton*) {}
void AppDelegate::countDownAction(ui::MenuItem*) {}
void AppDelegate::autoStopSetsAction(ui::MenuItem*) {}
void AppDelegate::autoSplitSetsAction(ui::Control*) {}
void AppDelegate::timeSetsAction(ui::Control*) {}
void AppDelegate::settingAction(ui::Control*) {}
void AppDelegate::enterFileListAction(ui::Control*) {}
void AppDelegate::recordScreenClicked(ui::Control*) {}
void AppDelegate::pauseOrResumeAction(ui::Control*) {}
void AppDelegate::screenshort(ui::Control*) {}
void AppDelegate::OnorOffCaptrueCamera(ui::Control*) {}
QImage AppDelegate::getmainDesktopImage() { return {}; }
void AppDelegate::saveImage(const QImage&) {}
