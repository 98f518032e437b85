#pragma once
// The recorder: capture sessions, record status and timing, audio-device choice and the two aggregate
// devices, per-frame compositing and sound metering. One object for the life of the process, held by the
// shared state. Threads: see THREADS.md beside this file.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/FrameCompositor.h"
#include "engine/SonyxDevice.h"
#include "engine/SoundClock.h"
#include "engine/VLVoiceFilter.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/ScreenInput.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/PropertyList.h"

class AppDelegate;
class EncodeManager;

using Rect = capture::Rect;

// Record source, sound source and record status.
enum : unsigned long {
  QVRecordVideoTypeFullScreen = 0,
  QVRecordVideoTypeArea = 1,
  QVRecordVideoTypeWindow = 2,
  QVRecordVideoTypeCamera = 3,
  QVRecordVideoTypeAudioOnly = 4,
};
enum : unsigned long {
  QVRecordAudioTypeSystem = 0,
  QVRecordAudioTypeMicrophone = 1,
  QVRecordAudioTypeBoth = 2,
  QVRecordAudioTypeNone = 3,
};
enum : unsigned long {
  QVRecordStatusStopped = 0,
  QVRecordStatusRecording = 1,
  QVRecordStatusPaused = 2,
  QVRecordStatusResumed = 3,
};

class QVRecordAudioManagerDelegate {
 public:
  virtual ~QVRecordAudioManagerDelegate() = default;
  virtual void recordScreenTimeDuration(int32_t seconds) {}
};

// One screen as the recorder sees it: its display number ("NSScreenNumber") and frame in global points.
struct ScreenDescription {
  uint32_t displayID = 0;
  Rect frame;
  double backingScaleFactor = 1;
  bool operator==(const ScreenDescription& o) const { return displayID == o.displayID; }
};

class QVRecordScreenWindowController;

// What the region controllers call back into.
class QVRecordScreenWindowControllerDelegate {
 public:
  virtual ~QVRecordScreenWindowControllerDelegate() = default;
  virtual void recordScreenWindowControllerDidCancel(QVRecordScreenWindowController* controller) {}
  virtual void recordScreenWindowControllerRemoveEventMonitor(QVRecordScreenWindowController* controller) {}
  virtual void recordScreenWindowControllerDidSelectRegion(QVRecordScreenWindowController* controller) {}
};

// The region-selection overlay of one screen, as the recorder drives it. The selection subsystem provides
// the concrete class through QVRecordManager::regionControllerFactory.
class QVRecordScreenWindowController {
 public:
  virtual ~QVRecordScreenWindowController() = default;
  std::optional<ScreenDescription> screen;
  QVRecordScreenWindowControllerDelegate* delegate = nullptr;  // weak

  virtual void setScreen(const std::optional<ScreenDescription>& s) { screen = s; }
  virtual void setDelegate(QVRecordScreenWindowControllerDelegate* d) { delegate = d; }
  virtual void startRecorderScreen(const ScreenDescription& screen) = 0;
  virtual void cleanup() = 0;
  virtual void removeEventMonitor() = 0;
  // The overlay window and the selection view.
  virtual void orderOutWindow() = 0;
  virtual void makeWindowKeyAndOrderFront() = 0;
  virtual void removeRecordScreenViewFromSuperview() = 0;
};

// The timing state shared by the main thread and the frame path (all under the timing lock).
struct RecordTiming {
  double startDate = 0;            // start of the stretch being recorded; 0 = no frame taken yet
  std::vector<double> fileTimes;   // stretches recorded before each pause
  Rect captureRect;                // the region to record, in screen points
  std::vector<int64_t> desktopElements;
  std::vector<int64_t> onScreenWindows;
  std::vector<int64_t> exceptWinodwArray;
  bool hasWindowLists = false;
  // Between a pause and the resume: a frame whose path began before the pause is not stamped.
  bool paused = false;
  // Click ring: isCursorClick, cursorEffectWidth, cursorCenter
  compositor::ClickState click;

  // A frame's time in the recording, seconds, paused stretches left out. The first frame starts the clock.
  double frameTimestamp(double now);
  void pause(double now);
  void resume(double now) {
    startDate = now;
    paused = false;
  }
  // The time in the recording at `now` without starting the clock (0 before the first frame); `paused`: the
  // recorded stretches only.
  double recordedAt(double now, bool paused) const;
  void reset() {
    startDate = 0;
    fileTimes.clear();
    paused = false;
  }
};

class QVRecordManager : public QVRecordScreenWindowControllerDelegate, public capture::SampleBufferDelegate {
 public:
  QVRecordManager();
  ~QVRecordManager() override;

  EncodeManager* encodeManager();
  // Puts a wrapper in place of the one made with the recorder, before any capture runs (tests give one on a
  // test double of the library).
  void setEncodeManager(std::unique_ptr<EncodeManager> manager);

  std::atomic<bool> isWorking{false};

  // Audio-device slots (main thread only).
  std::optional<SonyxDevice> builtInputDevice, builtOutputDevice, aggregateOutputDevice, soundflowerInputDevcie,
      aggregateInputDevcie, selectInputDevice, selectOutputDevice, inputDevice, outputDevice;

  std::atomic<unsigned long> recordAudioType{0};
  std::atomic<unsigned long> recordVideoType{0};
  // The record source of the recording that runs or ran last, kept from its start.
  std::atomic<unsigned long> recordingVideoType{0};
  std::atomic<unsigned long> status{0};
  std::atomic<float> volum{0};
  std::atomic<bool> isDisableChangeScreen{false};

  QVRecordAudioManagerDelegate* delegate = nullptr;

  // The timing lock: start date, stretches, capture rectangle, window lists and click state.
  foundation::Guarded<RecordTiming> timing;
  Rect captureRect() { return timing.lock()->captureRect; }
  void setCaptureRect(const Rect& r) { timing.lock()->captureRect = r; }

  std::vector<foundation::PlistDict> arrayRect;  // on-screen windows at the start of a selection, front to back
  std::vector<std::unique_ptr<QVRecordScreenWindowController>> recordWindowControllerArray;

  std::optional<ScreenDescription> screen() const {
    std::lock_guard<std::mutex> lock(captureMutex_);
    return screen_;
  }
  void setScreen(const std::optional<ScreenDescription>& s);
  int64_t screenNumber() const { return screenNumber_; }
  void setScreenNumber(int64_t n);

  // ---- Recording control (main thread)
  // Answers false (and leaves the status 0) when the encoder could not start, or when a camera recording
  // finds no camera input (no camera, or one that cannot be opened).
  bool startRecording();
  void pauseRecording();
  void resumeRecording();
  void stopRecording();
  void stopCapture();

  // ---- Region selection
  void startRecordScreen();
  void readyToRecordScreen();
  void clearRecordWindowControllerArray();
  void changeKeyWindowWithScreen(const ScreenDescription& screen);
  void recordScreenWindowControllerDidCancel(QVRecordScreenWindowController* controller) override;
  void recordScreenWindowControllerRemoveEventMonitor(QVRecordScreenWindowController* controller) override;
  void recordScreenWindowControllerDidSelectRegion(QVRecordScreenWindowController* controller) override;

  // The concrete region controller; installed by the selection subsystem (tests install a double).
  static std::function<std::unique_ptr<QVRecordScreenWindowController>(QVRecordScreenWindowControllerDelegate*)>
      regionControllerFactory;

  // ---- Platform hooks the recorder asks (the application layer installs them; tests replace them)
  struct Environment {
    std::function<double()> now;                                       // elapsed-time clock, seconds
    std::function<std::vector<ScreenDescription>()> screens;           // in the platform's order
    std::function<std::vector<int64_t>()> onScreenWindowNumbers;       // front to back
    std::function<foundation::PlistDict(int64_t)> windowDescription;   // one window's information
    std::function<std::vector<foundation::PlistDict>()> onScreenWindowList;
    std::function<bool()> checkCaptureAudio;                           // microphone access
    std::function<bool(bool alert)> checkCapture;                      // camera access
    std::function<bool()> cameraAuthorized;
    std::function<void(std::function<void(bool)>)> requestCameraAccess;
    std::function<void()> refreshStateMenuItem;
    std::function<void(bool)> setTimeSetsBtnEnabled;
    // The shared state's mouse-effect and watermark settings for one frame (screen capture queue).
    std::function<void(compositor::FrameInputs&)> frameSettings;
    // Camera preview: the mirrored picture for the camera window (inMainWindow false) or the main
    // window's camera panel (true). Main thread.
    std::function<void(const QImage&, bool inMainWindow)> showCameraPicture;
    // Level views: what the metering needs of them, and the update to apply. Main thread.
    std::function<metering::LevelContext()> levelContext;
    std::function<void(const metering::LevelUpdate&)> applyLevelUpdate;
    // The record control's stop, the sound-source pop-up, and the modal alert. Main thread.
    std::function<void()> recordScreenClicked;
    std::function<void(long itemIndex)> selectAudioSourceItem;
    std::function<void(const std::string& message)> showAlert;
  };
  Environment env;

  // The window walk of a window-mode start: the capture rectangle from the chosen window and the windows that
  // make up the picture.
  static void windowWalk(const std::vector<int64_t>& onScreen, const std::function<foundation::PlistDict(int64_t)>& info,
                         int64_t selectedWindowNumber, const std::string& selectedWindowName, Rect* captureRect,
                         std::vector<int64_t>* desktopElements);

  // ---- Capture sessions (QVRecordManager_Capture.cpp; main thread)
  // The main thread replaces the sessions, inputs, outputs and connections under the capture lock (setCaptureRef);
  // the capture queues compare outputs and connections under it.
  capture::CaptureSessionRef captureScreenSession, captureVideoSession, captureAudioSession;
  capture::ScreenInputRef captureScreenInput;
  std::shared_ptr<capture::VideoDataOutput> captureScreenOutput;
  capture::CaptureConnectionRef screenConnection;
  capture::CaptureDeviceInputRef videoInput;
  std::shared_ptr<capture::VideoDataOutput> captureVideoOutput;
  capture::CaptureConnectionRef videoConnection;
  capture::CaptureDeviceInputRef audioDeviceInput;
  std::shared_ptr<capture::AudioDataOutput> audioDataOutput;
  capture::CaptureConnectionRef audioConnection;
  dispatch::SerialQueueRef audioOutputQueue, videoOutputQueue, screenOutputQueue;
  dispatch::SerialQueueRef defaultsQueue_;
  std::optional<capture::CaptureDevice> selectedVideoDevice;
  // The last camera input failure (none while the camera opened).
  std::optional<capture::CaptureError> videoInputError;

  void captrueScreenInputEnable(bool on);
  void captrueVideoInputEnable(bool on);
  void captrueAudioInputEnable(bool on);
  void captrueAudioInputEnable() { captrueAudioInputEnable(true); }
  // Every capture off for good (the quit, the recorder's end): the outputs call the recorder no more, the
  // sessions stop, and the capture queues have finished what they ran for it.
  void shutDownCapture();
  capture::AudioSettings setupAudioSettings();
  void captureSessionStoppedRunningNotification(const capture::SessionNotification& n);
  void captureSessionRuntimeErrorNotification(const capture::SessionNotification& n);
  void captureSessionDidStartRunningNotification(const capture::SessionNotification& n);
  bool isDeviceWatchRunning() const { return deviceWatchGeneration_ != 0; }
  // The sound of the recording stopped coming (its source failed; serverGone: the sound server cannot be
  // reached). The picture goes on; silence keeps the sound on the pictures' clock until sound arrives again;
  // a gone server is reported to the user at once, without stopping.
  void soundSourceLost(bool serverGone);
  bool isSoundLost() const { return soundLost_.load(); }
  // A device watch tick (also run by tests).
  void deviceWatchTick();
  // The device check of the watch and the error handlers. False (logged, nothing changed) when the device
  // list could not be read.
  bool deviceCheck();
  // Name ends with "Microphone", "麦克风" or "咪高風", or begins with "macbook" in lower case.
  static bool isMicrophoneLike(const SonyxDevice& device);
  // "外置麦克风", "External Microphone", "Built-in Microphone" or "内建麦克风".
  static bool isFirstPassMicrophone(const std::string& name);

  // ---- Sample routing (QVRecordManager_Routing.cpp; the capture queues)
  void captureOutput(capture::CaptureOutput* output, const capture::SampleBufferRef& sampleBuffer,
                     capture::CaptureConnection* connection) override;
  // Level metering of one buffer (Part of the routing; updates go to the main queue).
  void audioVolum(const capture::SampleBuffer& sampleBuffer);
  void sendDuration();
  // A left-right mirror of a camera picture, same size and format; none when it cannot be made.
  static capture::PixelBufferRef mirroredPixelBuffer(const capture::PixelBuffer& source);

  // ---- Audio devices (QVRecordManager_AudioDevices.cpp)
  void prepareDevice();
  int32_t prepareDevice(const std::optional<std::string>& micName, const std::optional<std::string>& outName);
  int32_t loadSonyxInputDevice(const std::string& micName);
  int32_t loadSonyxOutputDevice(const std::string& outName);
  void loadLXInputDevice();
  void loadLXOutPutDevice();
  int32_t createAggregateDevice(const std::string& name, const std::string& uid1, const std::string& uid2, bool isOut);
  int32_t destroyAggregateDevice(uint32_t deviceID);
  int32_t switchRecordType(unsigned long type);
  // The default input and output the sound source asks for (the devices of the aggregates as they stand).
  void applyDefaultDevices(unsigned long type);
  int32_t setSystemDefaultInput(const SonyxDevice& device);
  int32_t setSystemDefaultOutPut(const SonyxDevice& device);
  // The default-device switches a sound-source choice makes run on "AudioDefaultsQueue", in order, so that
  // the window never waits for the sound server to confirm them (capture opens the chosen device by its
  // name meanwhile). Returns once every switch asked for so far is done.
  void waitForDefaultSwitches();
  // The system defaults found before the first switch, given back at quit.
  void rememberSystemDefaults();
  void restoreSystemDefaults();
  // A device change during a recording defers the rebuild of the aggregates to the stop.
  void rebuildAggregatesIfDeferred();

 private:
  AppDelegate* shared() const;
  // A main-queue task that does nothing once the recorder is gone.
  template <class Fn>
  std::function<void()> whileAlive(Fn fn) {
    std::weak_ptr<int> alive = alive_;
    return [alive, fn = std::move(fn)]() mutable {
      if (alive.lock()) fn();
    };
  }
  void applyCropRect(const Rect& rect);
  // The outputs and connections a buffer is routed by, read under the capture lock.
  struct Routes {
    const capture::CaptureOutput* audioOutput = nullptr;
    const capture::CaptureConnection* audioConnection = nullptr;
    const capture::CaptureOutput* screenOutput = nullptr;
    const capture::CaptureConnection* screenConnection = nullptr;
    const capture::CaptureOutput* videoOutput = nullptr;
    const capture::CaptureConnection* videoConnection = nullptr;
  };
  Routes routes() const;
  // Replaces one capture field under the capture lock; what it held goes after the lock is released.
  template <class T>
  void setCaptureRef(T& field, T value) {
    T old;
    {
      std::lock_guard<std::mutex> lock(captureMutex_);
      old = std::move(field);
      field = std::move(value);
    }
  }
  // An output the recorder lets go (replaced, or its session stopped) calls it no more, and the queue it
  // delivered on has finished what it ran for it: what was still queued would reach a recorder that may be
  // gone by the time it runs.
  void letGo(const capture::CaptureOutputRef& output, const dispatch::SerialQueueRef& queue);
  void screenFramePath(const capture::SampleBufferRef& sampleBuffer);
  void cameraFramePath(const capture::SampleBufferRef& sampleBuffer);
  void observeSession(const capture::CaptureSessionRef& session);
  void startDeviceWatch();
  void scheduleDeviceWatchTick(uint64_t generation);
  void scheduleSoundFill(uint64_t generation);
  // Pushes the silence due up to `upTo` on the sound clock; soundMutex_ held.
  void fillLostSound(double upTo);
  void endSoundLoss();
  // At a stop: takes the sound the source still holds of the moments before `stopAt` (seconds on the system
  // clock), waiting for it up to kSoundTailWait; what does not come by then is silence.
  void takeSoundUpTo(double stopAt);
  void stopDeviceWatch();

  std::unique_ptr<EncodeManager> encodeManager_;
  std::unique_ptr<compositor::FrameCompositor> compositor_;
  SoundClock soundClock_;  // the recorded sound on the pictures' clock (sound queue)
  // Held for the sound clock and the pushes it shapes: the sound queue, and the main thread while silence
  // stands in for a lost source.
  std::mutex soundMutex_;
  std::atomic<bool> soundLost_{false};
  // The sound server hands over what it captured some tenths of a second later (more on a loaded machine):
  // at a stop that much is still to come. A source that delivered nothing for kSoundTailQuiet is not waited for.
  static constexpr double kSoundTailWait = 1.0;
  static constexpr double kSoundTailQuiet = 0.5;
  std::atomic<bool> soundTail_{false};  // a stop waits for the sound up to it
  // A recording with pictures takes its sound from its first picture on: both count from that moment.
  std::atomic<bool> soundAwaitsPictures_{false};
  // The stamp of a picture taken now (seconds into the recording); the first one starts the sound's clock.
  // None once a pause has begun (the frame path read the status before it).
  std::optional<double> pictureTimestamp();
  std::condition_variable soundTailArrived_;
  double lastSoundArrival_ = 0;  // under soundMutex_
  uint64_t soundFillGeneration_ = 0;
  uint64_t soundFillCounter_ = 0;
  // Screen frames handed to the main queue and not yet pushed, in bytes: a main thread that falls behind
  // (a loaded machine) would otherwise gather a picture a frame without bound. Beyond the budget (that of the
  // encoder's own queue) a frame is dropped before its hand-off; one is always let through.
  static constexpr size_t kHandOffBudget = size_t{128} << 20;
  std::shared_ptr<std::atomic<size_t>> handOffBytes_ = std::make_shared<std::atomic<size_t>>(0);
  std::atomic<uint64_t> handOffsDropped_{0};
  // The handed-off frames of the recording (screen frames, or a camera recording's), oldest first: each
  // hand-off queues one main-queue task that pushes the oldest one, and a stop pushes those stamped up to its
  // moment before it finishes the file (the tasks still queued then would find the encoder idle).
  struct HeldFrame {
    capture::PixelBufferRef buffer;
    double t = 0;                // seconds into the recording
    std::shared_ptr<void> slot;  // gives its bytes back to handOffBytes_ when it goes
  };
  std::mutex heldFramesMutex_;
  std::deque<HeldFrame> heldFrames_;  // under heldFramesMutex_
  void pushOldestHeldFrame();
  // At a stop (main thread): the frames in flight on the capture queues are handed off, the frames stamped up
  // to `upTo` are pushed and the later ones dropped.
  void pushHeldFramesUpTo(double upTo);
  uint64_t deviceWatchGeneration_ = 0;
  uint64_t deviceWatchCounter_ = 0;
  bool rebuildAggregatesAtStop_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::atomic<double> mainScreenHeight_{0};  // read when the screen session opens
  bool aggregatesStillServe(const std::vector<SonyxDevice>& inputs, const std::vector<SonyxDevice>& outputs) const;
  mutable std::mutex captureMutex_;  // the capture lock
  std::optional<ScreenDescription> screen_;  // under the capture lock
  int64_t screenNumber_ = 0;
};
