// The quit sequence: a recording still open is finished and listed, the camera window is closed, capture is
// turned off, the two aggregate devices are destroyed and the system's default devices are given back.
#include <cstdlib>

#include "engine/QVRecordManager.h"
#include "engine/SonyxDevice.h"
#include "state/AppDelegate.h"
#include "state/TZLog.h"

std::function<void(int)> AppDelegate::exitProcess = [](int status) { std::exit(status); };

void AppDelegate::quitSequence() {
  TZLOG_TRACE();
  // Everything it reads is the shared state's, whichever object the platform told.
  AppDelegate* s = sharedInstance();
  QVRecordManager* recorder = s->recordManager();
  if (recorder->status != QVRecordStatusStopped) stopRecordingSequence(true);
  if (s->captrueVideoInputImageVC) {
    const auto& close = s->closeCameraWindow ? s->closeCameraWindow : closeCameraWindow;
    if (close) close();
    recorder->captrueVideoInputEnable(false);
    s->captrueVideoInputImageVC = nullptr;
  }
  recorder->captrueAudioInputEnable(false);
  // The process ends next, with its statics: no capture thread may still be delivering then.
  recorder->shutDownCapture();
  recorder->waitForDefaultSwitches();
  for (const auto& d : SonyxDevice::inputDevices())
    if (d.name == "LX-InputDevice") {
      recorder->destroyAggregateDevice(d.deviceID);
      break;
    }
  for (const auto& d : SonyxDevice::outputDevices())
    if (d.name == "LX-OutputDevice") {
      recorder->destroyAggregateDevice(d.deviceID);
      break;
    }
  recorder->restoreSystemDefaults();
  TZLOG_TRACE();
}

void AppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
  quitSequence();
  exitProcess(0);
}

void AppDelegate::applicationWillTerminate() { applicationShouldTerminateAfterLastWindowClosed(); }
