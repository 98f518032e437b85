#include "engine/QVRecordManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/EncodeManager.h"
#include "engine/FrameCompositor.h"
#include "state/AppDelegate.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "state/TZLog.h"

using foundation::consoleLog;
using foundation::PlistDict;

std::function<std::unique_ptr<QVRecordScreenWindowController>(QVRecordScreenWindowControllerDelegate*)>
    QVRecordManager::regionControllerFactory;

namespace {

double boundsValue(const PlistDict& info, const char* key) {
  auto b = info.find("kCGWindowBounds");
  if (b == info.end()) return 0;
  auto v = b->second.toDict().find(key);
  return v == b->second.toDict().end() ? 0 : static_cast<float>(v->second.toDouble());
}

std::string stringValue(const PlistDict& info, const char* key) {
  auto it = info.find(key);
  return it == info.end() ? std::string() : it->second.toString();
}
}  // namespace

double RecordTiming::frameTimestamp(double now) {
  if (startDate == 0) {
    fileTimes.clear();
    startDate = now;
  }
  double t = now - startDate;
  for (double s : fileTimes) t += s;
  return t;
}

double RecordTiming::recordedAt(double now, bool paused) const {
  if (startDate == 0) return 0;
  double t = paused ? 0 : now - startDate;
  for (double s : fileTimes) t += s;
  return t;
}

void RecordTiming::pause(double now) {
  if (startDate != 0) fileTimes.push_back(now - startDate);
  paused = true;
}

QVRecordManager::QVRecordManager() {
  env.now = [] { return foundation::monotonicNow(); };
  // Made here, on the main thread: the capture queues use it from their first buffer on.
  encodeManager();
  inputDevice = SonyxDevice::currentInputDevice();
  outputDevice = SonyxDevice::currentOutputDevice();
  prepareDevice();
}

QVRecordManager::~QVRecordManager() {
  stopDeviceWatch();
  // No buffer and no default switch may reach this object once it goes.
  shutDownCapture();
  waitForDefaultSwitches();
  // Main-queue tasks cannot run while this runs on the main thread; the capture queues read the reference
  // until they are drained above.
  alive_.reset();
}

void QVRecordManager::shutDownCapture() {
  // Detach the outputs first, then stop the sessions and let each queue finish what it runs.
  for (const auto& output : std::vector<capture::CaptureOutputRef>{captureScreenOutput, captureVideoOutput,
                                                                  audioDataOutput})
    if (output) output->setSampleBufferDelegate(nullptr, nullptr);
  for (const auto& session : {captureScreenSession, captureVideoSession, captureAudioSession})
    if (session) session->stopRunning();
  for (const auto& queue : {screenOutputQueue, videoOutputQueue, audioOutputQueue}) letGo(nullptr, queue);
}

void QVRecordManager::letGo(const capture::CaptureOutputRef& output, const dispatch::SerialQueueRef& queue) {
  if (output) output->setSampleBufferDelegate(nullptr, nullptr);
  if (queue) queue->sync([] {});
}

AppDelegate* QVRecordManager::shared() const { return AppDelegate::sharedInstance(); }

EncodeManager* QVRecordManager::encodeManager() {
  if (!encodeManager_) setEncodeManager(std::make_unique<EncodeManager>());
  return encodeManager_.get();
}

void QVRecordManager::setEncodeManager(std::unique_ptr<EncodeManager> manager) {
  encodeManager_ = std::move(manager);
  if (encodeManager_)
    encodeManager_->recordVideoTypeSource = [this] { return static_cast<int>(recordVideoType.load()); };
}

void QVRecordManager::setScreen(const std::optional<ScreenDescription>& s) {
  if (!s) consoleLog("%s", "-[QVRecordManager setScreen:]");
  std::lock_guard<std::mutex> lock(captureMutex_);
  screen_ = s;
}

void QVRecordManager::setScreenNumber(int64_t n) {
  consoleLog("%s : %zd", "-[QVRecordManager setScreenNumber:]", static_cast<ssize_t>(n));
  screenNumber_ = n;
}

bool QVRecordManager::startRecording() {
  TZLOG_TRACE();
  AppDelegate* app = shared();
  EncodeManager* encoder = encodeManager();
  isWorking = true;
  timing.lock()->startDate = 0;
  soundClock_.restart(env.now());
  soundAwaitsPictures_ = recordVideoType != QVRecordVideoTypeAudioOnly;
  handOffsDropped_ = 0;
  app->recording = true;

  encoder->initHandle();

  const unsigned long source = recordVideoType;
  if (source == QVRecordVideoTypeCamera) {
    captrueScreenInputEnable(false);
    captrueVideoInputEnable(true);
    if (!videoInput) {
      // Without a camera input the recording would have no picture at all.
      consoleLog("camera recording not started: no camera input%s%s", videoInputError ? ": " : "",
                 videoInputError ? videoInputError->toString().c_str() : "");
      isWorking = false;
      app->recording = false;
      if (env.refreshStateMenuItem) env.refreshStateMenuItem();
      return false;
    }
  } else {
    // Pictures do not depend on microphone access; only the sound does.
    captrueScreenInputEnable(source <= QVRecordVideoTypeWindow);
    if (env.checkCapture && env.checkCapture(false)) captrueVideoInputEnable(app->isCaptrue);
  }

  const std::string path = app->outputPath.get();
  encoder->setOutputPath(path);

  const std::vector<int64_t> windows = env.onScreenWindowNumbers ? env.onScreenWindowNumbers() : std::vector<int64_t>{};
  {
    auto t = timing.lock();
    t->onScreenWindows = windows;
    t->desktopElements = windows;
    t->hasWindowLists = true;
    if (source != QVRecordVideoTypeCamera) {
      const Rect zero;
      if (t->captureRect == zero) {
        const std::optional<ScreenDescription> current = screen();
        Rect frame = current ? current->frame : Rect{};
        encoder->imageSize = {frame.width, frame.height};
      } else {
        if (source == QVRecordVideoTypeWindow)
          windowWalk(t->onScreenWindows, env.windowDescription, app->selectedWindowNumber,
                     app->selectedWindowName.get(), &t->captureRect, &t->desktopElements);
        encoder->imageSize = {t->captureRect.width, t->captureRect.height};
        applyCropRect(t->captureRect);
      }
    }
    t->reset();
  }
  status = QVRecordStatusRecording;
  recordingVideoType = source;

  if (recordAudioType != QVRecordAudioTypeNone) encoder->setUpAudioSettings();
  if (source != QVRecordVideoTypeAudioOnly) encoder->setUpVideoSettings();
  encoder->setOutputPath(path);
  const bool started = encoder->startEncoderEncode();
  if (!started) {
    // Nothing is being written: back to stopped so that the caller can tell the user.
    isWorking = false;
    app->recording = false;
    status = QVRecordStatusStopped;
    auto t = timing.lock();
    t->desktopElements.clear();
    t->onScreenWindows.clear();
    t->hasWindowLists = false;
  }
  if (env.refreshStateMenuItem) env.refreshStateMenuItem();
  return started;
}

void QVRecordManager::windowWalk(const std::vector<int64_t>& onScreen,
                                 const std::function<PlistDict(int64_t)>& info, int64_t selectedWindowNumber,
                                 const std::string& selectedWindowName, Rect* captureRect,
                                 std::vector<int64_t>* desktopElements) {
  for (size_t k = onScreen.size(); k-- > 0;) {
    const PlistDict d = info ? info(onScreen[k]) : PlistDict{};
    auto num = d.find("kCGWindowNumber");
    const int64_t number = num == d.end() ? -1 : num->second.toInteger();
    const double x = boundsValue(d, "X"), y = boundsValue(d, "Y"), w = boundsValue(d, "Width"),
                 h = boundsValue(d, "Height");
    if (number == selectedWindowNumber) {
      // The same rounding as the frames' (they follow the window as it moves).
      const QRectF even = compositor::evenRect(QRectF(x, y, w, h));
      *captureRect = {even.x(), even.y(), even.width(), even.height()};
      consoleLog("windowDic11:%s", foundation::plistToXml(foundation::PlistValue(d)).c_str());
    } else {
      consoleLog("windowDic:%s,%s,%d |||||||| %f-%f-%f-%f", stringValue(d, "kCGWindowOwnerName").c_str(),
                 stringValue(d, "kCGWindowName").c_str(), static_cast<int>(number), x, y, w, h);
      if (selectedWindowName.find("Desktop") == std::string::npos && k < desktopElements->size())
        desktopElements->erase(desktopElements->begin() + static_cast<long>(k));
    }
  }
}

void QVRecordManager::pauseRecording() {
  TZLOG_TRACE();
  isWorking = false;
  timing.lock()->pause(env.now());
  status = QVRecordStatusPaused;
}

void QVRecordManager::resumeRecording() {
  TZLOG_TRACE();
  const double resumed = env.now();
  timing.lock()->resume(resumed);
  // The pictures count from the resume too, also when none came before the pause.
  soundClock_.restart(resumed);
  soundAwaitsPictures_ = false;
  isWorking = true;
  status = QVRecordStatusResumed;
}

void QVRecordManager::stopRecording() {
  TZLOG_TRACE();
  AppDelegate* app = shared();
  const double stopAt = env.now();
  const unsigned long before = status;
  const bool soundRunning = (before == QVRecordStatusRecording || before == QVRecordStatusResumed) &&
                            !soundAwaitsPictures_.load() && recordAudioType != QVRecordAudioTypeNone &&
                            encodeManager()->isWorking && !soundLost_.load();
  endSoundLoss();
  isWorking = false;
  if (env.setTimeSetsBtnEnabled) env.setTimeSetsBtnEnabled(true);
  app->recording = false;
  double stopStamp = 0;
  {
    auto t = timing.lock();
    stopStamp = t->recordedAt(stopAt, before == QVRecordStatusPaused);
    t->desktopElements.clear();
    t->onScreenWindows.clear();
    t->hasWindowLists = false;
  }
  status = QVRecordStatusStopped;
  // The picture ends here; the sound of its last moments is still on its way (first: the sound queue drops
  // what arrives while neither the status nor the tail wait lets it through).
  if (soundRunning) takeSoundUpTo(stopAt);
  // The frames taken before the stop that still wait for the main thread go into the file.
  pushHeldFramesUpTo(stopStamp);
  // The wait for the encoder holds no lock of the recorder.
  encodeManager()->stopEncoderEncode();
  // Nothing takes screen frames until the next start: the grab stops with the recording.
  captrueScreenInputEnable(false);
  if (const uint64_t dropped = handOffsDropped_.exchange(0))
    consoleLog("%llu screen frames dropped: the main thread was behind", static_cast<unsigned long long>(dropped));
  if (app->recordWC) {
    app->recordWC->removeRecordScreenViewFromSuperview();
    app->recordWC->orderOutWindow();
  }
  rebuildAggregatesIfDeferred();
  if (env.refreshStateMenuItem) env.refreshStateMenuItem();
}

std::optional<double> QVRecordManager::pictureTimestamp() {
  auto lock = timing.lock();
  // Stamped now, the paused stretch would count twice: the picture would leap ahead of the sound.
  if (lock->paused) return std::nullopt;
  const bool first = lock->startDate == 0;
  const double t = lock->frameTimestamp(env.now());
  if (first) {
    soundClock_.restart(lock->startDate);
    soundAwaitsPictures_ = false;
  }
  return t;
}

void QVRecordManager::takeSoundUpTo(double stopAt) {
  EncodeManager* encoder = encodeManager();
  std::unique_lock<std::mutex> lock(soundMutex_);
  soundClock_.endAt(stopAt);
  soundTail_ = true;
  const double deadline = stopAt + kSoundTailWait;
  for (double now = env.now(); !soundClock_.endReached() && !soundLost_.load(); now = env.now()) {
    if (now >= deadline || now - std::max(lastSoundArrival_, stopAt - kSoundTailQuiet) >= kSoundTailQuiet) break;
    soundTailArrived_.wait_for(lock, std::chrono::duration<double>(std::min(0.05, deadline - now)));
  }
  soundTail_ = false;
  if (!soundClock_.endReached()) {
    double filled = 0;
    while (const capture::SampleBufferRef silence = soundClock_.silenceTo(stopAt)) {
      filled += static_cast<double>(silence->numSamples()) / silence->audioFormat.sampleRate;
      encoder->encoderPushAudio(*silence);
    }
    if (filled > 0) consoleLog("sound capture: the sound up to the stop did not come; %.2f s of silence end it", filled);
  }
}

void QVRecordManager::stopCapture() { isWorking = false; }

void QVRecordManager::startRecordScreen() {
  if (!env.cameraAuthorized || env.cameraAuthorized()) {
    readyToRecordScreen();
    return;
  }
  // The answer may come on any thread, also after the recorder is gone: the task is made here.
  if (env.requestCameraAccess)
    env.requestCameraAccess([ready = whileAlive([this] { readyToRecordScreen(); })](bool granted) {
      if (granted) dispatch::main().async(ready);
    });
}

void QVRecordManager::readyToRecordScreen() {
  if (status != QVRecordStatusStopped) return;
  isDisableChangeScreen = false;
  clearRecordWindowControllerArray();
  arrayRect = env.onScreenWindowList ? env.onScreenWindowList() : std::vector<PlistDict>{};
  if (!regionControllerFactory) {
    consoleLog("no region selection available");
    return;
  }
  const std::vector<ScreenDescription> all = env.screens ? env.screens() : std::vector<ScreenDescription>{};
  for (const auto& s : all) {
    auto controller = regionControllerFactory(this);
    controller->setScreen(s);
    controller->startRecorderScreen(s);
    consoleLog("__func:%s %d screen:%u", "-[QVRecordManager readyToRecordScreen]", __LINE__, s.displayID);
    recordWindowControllerArray.push_back(std::move(controller));
  }
}

void QVRecordManager::clearRecordWindowControllerArray() {
  for (auto& c : recordWindowControllerArray) {
    c->setDelegate(nullptr);
    c->cleanup();
  }
  recordWindowControllerArray.clear();
}

void QVRecordManager::recordScreenWindowControllerDidCancel(QVRecordScreenWindowController*) {
  clearRecordWindowControllerArray();
}

void QVRecordManager::recordScreenWindowControllerRemoveEventMonitor(QVRecordScreenWindowController*) {
  for (auto& c : recordWindowControllerArray) c->removeEventMonitor();
}

void QVRecordManager::recordScreenWindowControllerDidSelectRegion(QVRecordScreenWindowController* sender) {
  for (auto& c : recordWindowControllerArray)
    if (c.get() != sender) c->orderOutWindow();
}

void QVRecordManager::changeKeyWindowWithScreen(const ScreenDescription& s) {
  if (isDisableChangeScreen) return;
  for (auto& c : recordWindowControllerArray)
    if (c->screen && *c->screen == s) c->makeWindowKeyAndOrderFront();
  consoleLog("__func:%s %d screen:%u", "-[QVRecordManager changeKeyWindowWithScreen:]", __LINE__, s.displayID);
}
