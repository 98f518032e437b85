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
  // The layer posts on a queue of its own, also after the recorder is gone (the observers stay registered):
  // the observers hold only a weak reference, taken here, and the handlers run on the main thread.
  const std::weak_ptr<int> alive = alive_;
  using Handler = void (QVRecordManager::*)(const capture::SessionNotification&);
  auto observer = [this, alive](Handler handler) {
    return [this, alive, handler](const capture::SessionNotification& n) {
      dispatch::main().async([this, alive, handler, n] {
        if (alive.lock()) (this->*handler)(n);
      });
    };
  };
  session->addObserver(capture::SessionEvent::DidStopRunning,
                       observer(&QVRecordManager::captureSessionStoppedRunningNotification));
  session->addObserver(capture::SessionEvent::RuntimeError,
                       observer(&QVRecordManager::captureSessionRuntimeErrorNotification));
  session->addObserver(capture::SessionEvent::DidStartRunning,
                       observer(&QVRecordManager::captureSessionDidStartRunningNotification));
}

QVRecordManager::Routes QVRecordManager::routes() const {
  std::lock_guard<std::mutex> lock(captureMutex_);
  return {audioDataOutput.get(), audioConnection.get(), captureScreenOutput.get(),
          screenConnection.get(),  captureVideoOutput.get(), videoConnection.get()};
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
  setCaptureRef(captureScreenSession, CaptureSession::create());
  timing.lock()->startDate = 0;

  const std::vector<windowserver::Screen> all = windowserver::screens();
  for (const auto& s : all) consoleLog("%u", s.displayID);
  // The frame path turns the pointer's top-left position into bottom-left coordinates with it.
  if (!all.empty()) mainScreenHeight_ = all.front().frame.height;
  const std::optional<ScreenDescription> current = screen();
  const uint32_t displayID = current ? current->displayID : 0;
  consoleLog("%u", displayID);

  setCaptureRef(captureScreenInput, std::make_shared<capture::ScreenInput>(displayID));
  const float fps = shared()->fps;
  const int wholeFps = static_cast<int>(fps);
  if (wholeFps > 0) captureScreenInput->minFrameDuration = 1.0 / wholeFps;
  captureScreenInput->capturesMouseClicks = false;
  captureScreenInput->capturesCursor = false;
  // The frames go to the encoder, which reads only B, G and R, through the compositor, whose cursor,
  // highlight and watermark are painted "over" them: their alpha bytes need not be set.
  captureScreenInput->opaqueFrames = false;

  // The crop follows the confirmed region as it stands; it does not shrink again at every opening.
  const Rect rect = captureRect();
  if (!rect.isZero()) captureScreenInput->setCropRect(rect);
  if (captureScreenSession->canAddInput(captureScreenInput)) captureScreenSession->addInput(captureScreenInput);

  letGo(captureScreenOutput, screenOutputQueue);
  setCaptureRef(screenOutputQueue, dispatch::SerialQueue::create("ScreenOutputQueue"));
  if (!screenOutputQueue) return;
  setCaptureRef(captureScreenOutput, std::make_shared<capture::VideoDataOutput>());
  captureScreenOutput->setSampleBufferDelegate(this, screenOutputQueue);
  if (captureScreenSession->canAddOutput(captureScreenOutput)) captureScreenSession->addOutput(captureScreenOutput);
  setCaptureRef(screenConnection, captureScreenOutput->connectionWithMediaType(MediaType::Video));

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
  setCaptureRef(captureVideoSession, CaptureSession::create());
  setCaptureRef(videoInput, {});  // the new session has none until the camera opens
  if (!selectedVideoDevice) selectedVideoDevice = capture::defaultDeviceWithMediaType(MediaType::Video);
  if (!selectedVideoDevice) return;

  capture::CaptureError error;
  setCaptureRef(videoInput, capture::CaptureDeviceInput::create(*selectedVideoDevice, &error));
  if (!videoInput) {
    consoleLog("videoInputError == %s", error.toString().c_str());
    videoInputError = error;
  } else {
    videoInputError.reset();
    if (captureVideoSession->canAddInput(videoInput)) captureVideoSession->addInput(videoInput);
  }

  letGo(captureVideoOutput, videoOutputQueue);
  setCaptureRef(videoOutputQueue, dispatch::SerialQueue::create("VideoOutputQueue"));
  if (!videoOutputQueue) return;
  setCaptureRef(captureVideoOutput, std::make_shared<capture::VideoDataOutput>());
  captureVideoOutput->setSampleBufferDelegate(this, videoOutputQueue);
  if (captureVideoSession->canAddOutput(captureVideoOutput)) captureVideoSession->addOutput(captureVideoOutput);
  setCaptureRef(videoConnection, captureVideoOutput->connectionWithMediaType(MediaType::Video));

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
  setCaptureRef(captureAudioSession, CaptureSession::create());

  // By the unique id (the server's name for the device): the names shown may differ from the capture layer's.
  std::optional<capture::CaptureDevice> device;
  if (selectInputDevice)
    for (const auto& d : devices)
      if (d.uniqueID == selectInputDevice->UID) {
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
  setCaptureRef(audioDeviceInput, capture::CaptureDeviceInput::create(*device, &error));
  if (!audioDeviceInput) {
    consoleLog("get deview input with device failed");
    return;
  }
  if (!captureAudioSession->canAddInput(audioDeviceInput)) {
    consoleLog("add audio input to session failed");
    return;
  }
  captureAudioSession->addInput(audioDeviceInput);

  letGo(audioDataOutput, audioOutputQueue);
  setCaptureRef(audioDataOutput, std::make_shared<capture::AudioDataOutput>());
  audioDataOutput->setAudioSettings(setupAudioSettings());
  if (!captureAudioSession->canAddOutput(audioDataOutput)) {
    consoleLog("add audio data output to session failed");
    return;
  }
  setCaptureRef(audioOutputQueue, dispatch::SerialQueue::create("AudioDataOutputQueue"));
  if (!audioOutputQueue) return;
  audioDataOutput->setSampleBufferDelegate(this, audioOutputQueue);
  captureAudioSession->addOutput(audioDataOutput);
  setCaptureRef(audioConnection, audioDataOutput->connectionWithMediaType(MediaType::Audio));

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
  const auto inputs = SonyxDevice::queryInputDevices();
  if (!inputs) {
    consoleLog("device watch: the device list could not be read; the last known list stays");
    return;
  }
  if (inputs->size() == app->inputDevices.size()) return;
  if (!deviceCheck()) return;
  // A sound server that came back during a recording has its own defaults: the sound source's are set again.
  if (soundLost_.load() && status != QVRecordStatusStopped) applyDefaultDevices(recordAudioType);
  captrueAudioInputEnable(true);
}

bool QVRecordManager::deviceCheck() {
  AppDelegate* app = shared();
  const auto inputs = SonyxDevice::queryInputDevices();
  const auto outputs = inputs ? SonyxDevice::queryOutputDevices() : std::nullopt;
  if (!inputs || !outputs) {
    consoleLog("device check: the device list could not be read; the last known list stays");
    return false;
  }
  bool haveMicrophone = false;
  for (const auto& d : *inputs) haveMicrophone = haveMicrophone || isMicrophoneLike(d);
  prepareDevice();
  if (!haveMicrophone) {
    // A paused recording is the recorder's, not the encoder's, and ends too.
    if (recordAudioType == QVRecordAudioTypeMicrophone && status != QVRecordStatusStopped) {
      if (env.recordScreenClicked) env.recordScreenClicked();
      if (env.showAlert) env.showAlert(LanguageManager::localizedStringForKey("Alert_Mic_Message"));
    }
    if (env.selectAudioSourceItem) env.selectAudioSourceItem(1);
    recordAudioType = QVRecordAudioTypeSystem;
    switchRecordType(QVRecordAudioTypeSystem);
  }
  // The lists as they stand after the aggregates were rebuilt; the ones read above when that read fails.
  const auto nowInputs = SonyxDevice::queryInputDevices();
  const auto nowOutputs = nowInputs ? SonyxDevice::queryOutputDevices() : std::nullopt;
  if (!nowInputs || !nowOutputs) consoleLog("device check: the device list could not be read again; keeping the one before");
  app->inputDevices = nowInputs && nowOutputs ? *nowInputs : *inputs;
  app->outputDevices = nowInputs && nowOutputs ? *nowOutputs : *outputs;
  return true;
}

void QVRecordManager::captureSessionStoppedRunningNotification(const capture::SessionNotification& n) {
  auto session = n.session.lock();
  if (!session) return;
  if (session == captureScreenSession) {
    if (captureScreenInput) session->removeInput(captureScreenInput);
    if (captureScreenOutput) session->removeOutput(captureScreenOutput);
    letGo(captureScreenOutput, nullptr);
    setCaptureRef(captureScreenInput, {});
    setCaptureRef(captureScreenOutput, {});
    setCaptureRef(screenConnection, {});
    setCaptureRef(captureScreenSession, {});
  } else if (session == captureVideoSession) {
    if (videoInput) session->removeInput(videoInput);
    if (captureVideoOutput) session->removeOutput(captureVideoOutput);
    letGo(captureVideoOutput, nullptr);
    setCaptureRef(videoInput, {});
    setCaptureRef(captureVideoOutput, {});
    setCaptureRef(videoConnection, {});
    setCaptureRef(captureVideoSession, {});
  } else if (session == captureAudioSession) {
    if (audioDeviceInput) session->removeInput(audioDeviceInput);
    if (audioDataOutput) session->removeOutput(audioDataOutput);
    letGo(audioDataOutput, nullptr);
    setCaptureRef(audioDeviceInput, {});
    setCaptureRef(audioDataOutput, {});
    setCaptureRef(audioConnection, {});
    setCaptureRef(captureAudioSession, {});
  }
}

void QVRecordManager::captureSessionRuntimeErrorNotification(const capture::SessionNotification& n) {
  if (!n.error) return;
  consoleLog("error:%s", n.error->toString().c_str());
  // The camera of a camera recording went away: the recording stops and is listed with what it holds, as
  // when its microphone goes.
  if (n.error->code == capture::CaptureErrorCode::DeviceLost && status != QVRecordStatusStopped &&
      recordingVideoType == QVRecordVideoTypeCamera && captureVideoSession && n.session.lock() == captureVideoSession) {
    consoleLog("camera recording stopped: the camera went away");
    if (env.recordScreenClicked) env.recordScreenClicked();
    if (env.showAlert) env.showAlert(LanguageManager::localizedStringForKey("Alert_Camera_Message"));
    return;
  }
  const bool soundOfRecording = n.error->code == capture::CaptureErrorCode::DeviceLost &&
                                 status != QVRecordStatusStopped && recordAudioType != QVRecordAudioTypeNone &&
                                 captureAudioSession && n.session.lock() == captureAudioSession;
  const auto outputs = SonyxDevice::queryOutputDevices();
  if (soundOfRecording) soundSourceLost(!outputs);
  if (!outputs) {
    consoleLog("device check: the device list could not be read; the last known list stays");
    return;
  }
  if (outputs->size() != shared()->outputDevices.size() && deviceCheck()) captrueAudioInputEnable(true);
}

void QVRecordManager::soundSourceLost(bool serverGone) {
  if (soundLost_.exchange(true)) return;
  consoleLog(serverGone ? "sound capture: the sound server went away during the recording; the picture goes on, "
                          "with silence until the sound is back"
                        : "sound capture: the sound source stopped during the recording; the picture goes on, "
                          "with silence until the sound is back");
  const uint64_t generation = ++soundFillCounter_;
  soundFillGeneration_ = generation;
  scheduleSoundFill(generation);
  if (serverGone && env.showAlert) env.showAlert(LanguageManager::localizedStringForKey("Alert_SoundServerLost_Message"));
}

// While the source is lost, silence is pushed as time passes (none while paused).
void QVRecordManager::scheduleSoundFill(uint64_t generation) {
  dispatch::after(0.1, whileAlive([this, generation] {
    if (soundFillGeneration_ != generation) return;
    if (!soundLost_.load() || status == QVRecordStatusStopped) {
      soundFillGeneration_ = 0;
      return;
    }
    if (status != QVRecordStatusPaused) {
      std::lock_guard<std::mutex> lock(soundMutex_);
      if (soundLost_.load()) fillLostSound(env.now());
    }
    scheduleSoundFill(generation);
  }));
}

void QVRecordManager::fillLostSound(double upTo) {
  EncodeManager* encoder = encodeManager();
  while (const capture::SampleBufferRef silence = soundClock_.silenceUntil(upTo)) encoder->encoderPushAudio(*silence);
}

// The recording ends with its sound still lost: silence up to the end.
void QVRecordManager::endSoundLoss() {
  soundFillGeneration_ = 0;
  if (!soundLost_.load()) return;
  std::lock_guard<std::mutex> lock(soundMutex_);
  if (!soundLost_.exchange(false)) return;
  if (status != QVRecordStatusPaused) fillLostSound(env.now());
  consoleLog("sound capture: the recording ends without its sound; silence fills it to the end");
}

void QVRecordManager::captureSessionDidStartRunningNotification(const capture::SessionNotification& n) {
  captureSessionRuntimeErrorNotification(n);
}
