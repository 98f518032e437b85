// The quit sequence: a recording still open is finished, capture is turned off, the two aggregate devices
// are destroyed and the system's default devices are given back.
#include <cstdlib>

#include "engine/QVRecordManager.h"
#include "engine/SonyxDevice.h"
#include "state/AppDelegate.h"
#include "state/TZLog.h"

void AppDelegate::quitSequence() {
  TZLOG_TRACE();
  QVRecordManager* recorder = sharedInstance()->recordManager();
  if (recorder->status != QVRecordStatusStopped) {
    if (stopRecordingForQuit)
      stopRecordingForQuit();
    else
      recorder->stopRecording();
  }
  if (captrueVideoInputImageVC) {
    if (closeCameraWindow) closeCameraWindow();
    recorder->captrueVideoInputEnable(false);
    captrueVideoInputImageVC = nullptr;
  }
  recorder->captrueAudioInputEnable(false);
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
  std::exit(0);
}

void AppDelegate::applicationWillTerminate() { applicationShouldTerminateAfterLastWindowClosed(); }
