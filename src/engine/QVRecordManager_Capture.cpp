// The three capture sessions, their notifications and the 0.5 s device watch.
#include <cmath>

#include "engine/EncodeManager.h"
#include "engine/QVRecordManager.h"
#include "platform/foundation/Log.h"
#include "platform/windowserver/WindowServer.h"
#include "state/AppDelegate.h"
#include "state/LanguageManager.h"
#include "state/TZLog.h"

using capture::CaptureSession;
using capture::MediaType;
using foundation::consoleLog;

void QVRecordManager::observeSession(const capture::CaptureSessionRef& session) {
  // The layer posts on a queue of its own; the handlers run on the main thread.
  session->addObserver(capture::SessionEvent::DidStopRunning, [this](const capture::SessionNotification& n) {
    dispatch::main().async(whileAlive([this, n] { captureSessionStoppedRunningNotification(n); }));
  });
  session->addObserver(capture::SessionEvent::RuntimeError, [this](const capture::SessionNotification& n) {
    dispatch::main().async(whileAlive([this, n] { captureSessionRuntimeErrorNotification(n); }));
  });
  session->addObserver(capture::SessionEvent::DidStartRunning, [this](const capture::SessionNotification& n) {
    dispatch::main().async(whileAlive([this, n] { captureSessionDidStartRunningNotification(n); }));
  });
}

void QVRecordManager::applyCropRect(const Rect& rect) {
  if (captureScreenInput) captureScreenInput->setCropRect(rect);
}

void QVRecordManager::captrueScreenInputEnable(bool on) {
  TZLOG_TRACE();
  if (!on) {
    if (captureScreenSession) {
      if (captureScreenInput) captureScreenSession->removeInput(captureScreenInput);
      if (captureScreenOutput) captureScreenSession->removeOutput(captureScreenOutput);
      captureScreenSession->stopRunning();
    }
    return;
  }
  {
    auto t = timing.lock();
    t->click.cursorEffectWidth = 0;
    t->click.isCursorClick = false;
  }
  if (captureScreenSession) captureScreenSession->stopRunning();
  captureScreenSession = CaptureSession::create();
  timing.lock()->startDate = 0;

  const std::vector<windowserver::Screen> all = windowserver::screens();
  for (const auto& s : all) consoleLog("%u", s.displayID);
  // The frame path turns the pointer's top-left position into bottom-left coordinates with it.
  if (!all.empty()) mainScreenHeight_ = all.front().frame.height;
  const uint32_t displayID = screen_ ? screen_->displayID : 0;
  consoleLog("%u", displayID);

  captureScreenInput = std::make_shared<capture::ScreenInput>(displayID);
  const float fps = shared()->fps;
  const int wholeFps = static_cast<int>(fps);
  if (wholeFps > 0) captureScreenInput->minFrameDuration = 1.0 / wholeFps;
  captureScreenInput->capturesMouseClicks = false;
  captureScreenInput->capturesCursor = false;

  // The crop follows the confirmed region as it stands; it does not shrink again at every opening.
  const Rect rect = captureRect();
  if (!rect.isZero()) captureScreenInput->setCropRect(rect);
  if (captureScreenSession->canAddInput(captureScreenInput)) captureScreenSession->addInput(captureScreenInput);

  screenOutputQueue = dispatch::SerialQueue::create("ScreenOutputQueue");
  if (!screenOutputQueue) return;
  captureScreenOutput = std::make_shared<capture::VideoDataOutput>();
  captureScreenOutput->setSampleBufferDelegate(this, screenOutputQueue);
  if (captureScreenSession->canAddOutput(captureScreenOutput)) captureScreenSession->addOutput(captureScreenOutput);
  screenConnection = captureScreenOutput->connectionWithMediaType(MediaType::Video);

  observeSession(captureScreenSession);
  captureScreenSession->startRunning();
}

void QVRecordManager::captrueVideoInputEnable(bool on) {
  TZLOG_TRACE();
  if (!on) {
    if (captureVideoSession) {
      if (videoInput) captureVideoSession->removeInput(videoInput);
      if (captureVideoOutput) captureVideoSession->removeOutput(captureVideoOutput);
      captureVideoSession->stopRunning();
    }
    return;
  }
  if (captureVideoSession) captureVideoSession->stopRunning();
  captureVideoSession = CaptureSession::create();
  videoInput.reset();  // the new session has none until the camera opens
  if (!selectedVideoDevice) selectedVideoDevice = capture::defaultDeviceWithMediaType(MediaType::Video);
  if (!selectedVideoDevice) return;

  capture::CaptureError error;
  videoInput = capture::CaptureDeviceInput::create(*selectedVideoDevice, &error);
  if (!videoInput) {
    consoleLog("videoInputError == %s", error.toString().c_str());
    videoInputError = error;
  } else {
    videoInputError.reset();
    if (captureVideoSession->canAddInput(videoInput)) captureVideoSession->addInput(videoInput);
  }

  videoOutputQueue = dispatch::SerialQueue::create("VideoOutputQueue");
  if (!videoOutputQueue) return;
  captureVideoOutput = std::make_shared<capture::VideoDataOutput>();
  captureVideoOutput->setSampleBufferDelegate(this, videoOutputQueue);
  if (captureVideoSession->canAddOutput(captureVideoOutput)) captureVideoSession->addOutput(captureVideoOutput);
  videoConnection = captureVideoOutput->connectionWithMediaType(MediaType::Video);

  observeSession(captureVideoSession);
  captureVideoSession->startRunning();
}

capture::AudioSettings QVRecordManager::setupAudioSettings() {
  EncodeManager* encoder = encodeManager();
  if (encoder->audioBitrate == 0) encoder->audioBitrate = 12800;
  if (encoder->audioSamples == 0) encoder->audioSamples = 44100;
  if (encoder->audioChannels == 0) encoder->audioChannels = 2;
  capture::AudioSettings settings;
  settings.formatID = capture::kAudioFormatLinearPCM;
  settings.sampleRate = encoder->audioSamples;
  settings.numberOfChannels = encoder->audioChannels;
  settings.linearPCMBitDepth = 32;
  settings.linearPCMIsFloat = false;
  return settings;
}

void QVRecordManager::captrueAudioInputEnable(bool on) {
  TZLOG_TRACE();
  if (!on) {
    stopDeviceWatch();
    if (!audioDeviceInput) {
      consoleLog("get deview input with device failed");
      return;
    }
    if (captureAudioSession) {
      captureAudioSession->removeInput(audioDeviceInput);
      if (audioDataOutput) captureAudioSession->removeOutput(audioDataOutput);
      captureAudioSession->stopRunning();
    }
    return;
  }

  startDeviceWatch();
  const std::vector<capture::CaptureDevice> devices = capture::devicesWithMediaType(MediaType::Audio);
  if (devices.empty()) return;
  if (captureAudioSession) captureAudioSession->stopRunning();
  captureAudioSession = CaptureSession::create();

  std::optional<capture::CaptureDevice> device;
  if (selectInputDevice)
    for (const auto& d : devices)
      if (d.localizedName == selectInputDevice->name) {
        device = d;
        break;
      }
  if (!device) device = capture::defaultDeviceWithMediaType(MediaType::Audio);
  if (recordAudioType == QVRecordAudioTypeNone) return;
  if (!device) {
    consoleLog("get deview input with device failed");
    return;
  }

  capture::CaptureError error;
  audioDeviceInput = capture::CaptureDeviceInput::create(*device, &error);
  if (!audioDeviceInput) {
    consoleLog("get deview input with device failed");
    return;
  }
  if (!captureAudioSession->canAddInput(audioDeviceInput)) {
    consoleLog("add audio input to session failed");
    return;
  }
  captureAudioSession->addInput(audioDeviceInput);

  audioDataOutput = std::make_shared<capture::AudioDataOutput>();
  audioDataOutput->setAudioSettings(setupAudioSettings());
  if (!captureAudioSession->canAddOutput(audioDataOutput)) {
    consoleLog("add audio data output to session failed");
    return;
  }
  audioOutputQueue = dispatch::SerialQueue::create("AudioDataOutputQueue");
  if (!audioOutputQueue) return;
  audioDataOutput->setSampleBufferDelegate(this, audioOutputQueue);
  captureAudioSession->addOutput(audioDataOutput);
  audioConnection = audioDataOutput->connectionWithMediaType(MediaType::Audio);

  observeSession(captureAudioSession);
  captureAudioSession->startRunning();
}

// A repeating main-loop timer: each tick schedules the next while its generation is current and the
// recorder lives.
void QVRecordManager::startDeviceWatch() {
  stopDeviceWatch();
  const uint64_t generation = ++deviceWatchCounter_;
  deviceWatchGeneration_ = generation;
  scheduleDeviceWatchTick(generation);
}

void QVRecordManager::scheduleDeviceWatchTick(uint64_t generation) {
  dispatch::after(0.5, whileAlive([this, generation] {
    if (deviceWatchGeneration_ != generation) return;
    deviceWatchTick();
    if (deviceWatchGeneration_ == generation) scheduleDeviceWatchTick(generation);
  }));
}

void QVRecordManager::stopDeviceWatch() { deviceWatchGeneration_ = 0; }

void QVRecordManager::deviceWatchTick() {
  AppDelegate* app = shared();
  if (SonyxDevice::inputDevices().size() == app->inputDevices.size()) return;
  deviceCheck();
  captrueAudioInputEnable(true);
}

void QVRecordManager::deviceCheck() {
  AppDelegate* app = shared();
  bool haveMicrophone = false;
  for (const auto& d : SonyxDevice::inputDevices()) haveMicrophone = haveMicrophone || isMicrophoneLike(d);
  prepareDevice();
  if (!haveMicrophone) {
    if (recordAudioType == QVRecordAudioTypeMicrophone && encodeManager()->isWorking) {
      if (env.recordScreenClicked) env.recordScreenClicked();
      if (env.showAlert) env.showAlert(LanguageManager::localizedStringForKey("Alert_Mic_Message"));
    }
    if (env.selectAudioSourceItem) env.selectAudioSourceItem(1);
    recordAudioType = QVRecordAudioTypeSystem;
    switchRecordType(QVRecordAudioTypeSystem);
  }
  app->inputDevices = SonyxDevice::inputDevices();
  app->outputDevices = SonyxDevice::outputDevices();
}

void QVRecordManager::captureSessionStoppedRunningNotification(const capture::SessionNotification& n) {
  auto session = n.session.lock();
  if (!session) return;
  if (session == captureScreenSession) {
    if (captureScreenInput) session->removeInput(captureScreenInput);
    if (captureScreenOutput) session->removeOutput(captureScreenOutput);
    captureScreenInput.reset();
    captureScreenOutput.reset();
    screenConnection.reset();
    captureScreenSession.reset();
  } else if (session == captureVideoSession) {
    if (videoInput) session->removeInput(videoInput);
    if (captureVideoOutput) session->removeOutput(captureVideoOutput);
    videoInput.reset();
    captureVideoOutput.reset();
    videoConnection.reset();
    captureVideoSession.reset();
  } else if (session == captureAudioSession) {
    if (audioDeviceInput) session->removeInput(audioDeviceInput);
    if (audioDataOutput) session->removeOutput(audioDataOutput);
    audioDeviceInput.reset();
    audioDataOutput.reset();
    audioConnection.reset();
    captureAudioSession.reset();
  }
}

void QVRecordManager::captureSessionRuntimeErrorNotification(const capture::SessionNotification& n) {
  if (!n.error) return;
  consoleLog("error:%s", n.error->toString().c_str());
  if (SonyxDevice::outputDevices().size() != shared()->outputDevices.size()) {
    deviceCheck();
    captrueAudioInputEnable(true);
  }
}

void QVRecordManager::captureSessionDidStartRunningNotification(const capture::SessionNotification& n) {
  captureSessionRuntimeErrorNotification(n);
}
