// Record control: the record/stop toggle, the camera and sound-only starts, the stop sequence with its
// recordings-list entry, pause and resume, the camera on/off command, and the recorder's hooks into them.
#include <algorithm>
#include <filesystem>

#include "engine/EncodeManager.h"
#include "kit/QVButton.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Workspace.h"
#include "state/AppDelegate.h"
#include "state/CapturePermissions.h"
#include "state/FileListStore.h"
#include "state/LanguageManager.h"
#include "state/OnceOnlyRules.h"
#include "state/QVAlertBlocks.h"
#include "state/TZLog.h"

namespace fs = std::filesystem;
using LanguageManager::localizedStringForKey;

namespace {

void setHidden(ui::View* v, bool hidden) {
  if (v) v->setHidden(hidden);
}
void setEnabled(ui::Control* c, bool enabled) {
  if (c) c->setEnabled(enabled);
}
void setImage(ui::Button* b, const char* name) {
  if (b) b->setImage(ui::Image::imageNamed(name));
}
void setText(ui::TextField* f, const std::string& text) {
  if (f) f->setStringValue(text);
}
ui::View* superviewOf(ui::View* v) { return v ? v->superview() : nullptr; }
ui::View* tag40(ui::View* captrueInputView) { return captrueInputView ? captrueInputView->viewWithTag(40) : nullptr; }

void alert(const char* key) {
  QVAlertBlocks::showModleMessage(localizedStringForKey(key), localizedStringForKey("Alert_Title"));
}

// Seconds handed to the encoder: for sound only, from the sound bytes with their fraction (the encoder's own
// count is whole seconds); otherwise the encoder's recorded time.
double recordedSeconds(EncodeManager& encoder, bool soundOnly) {
  const int32_t channels = encoder.audioChannels, rate = encoder.audioSamples;
  if (soundOnly && channels > 0 && rate > 0)
    return static_cast<double>(encoder.nTotalAudiosize()) / (4.0 * channels) / rate;
  return encoder.countRecordedDuration() / 1000.0;
}

// The main window's camera-panel row frames.
constexpr ui::Rect kCameraRowRecording{316, -5, 100, 90};
constexpr ui::Rect kCameraRowIdle{272, 0, 100, 90};

// The choice rows give way to the pause button, the sound choices are fixed and the record buttons become
// stop buttons. The camera source shows its own record strip (time, size, pause and stop) in the camera panel
// instead of the recording panel's pause button and time strip; a sound-only recording shows its time and
// size beside the wave.
void showRecordingLayout(AppDelegate* c, bool isVideo, unsigned long source) {
  const bool camera = source == QVRecordVideoTypeCamera, soundOnly = source == QVRecordVideoTypeAudioOnly;
  if (soundOnly) {
    setHidden(superviewOf(c->onlyAudio_AudioTypeIm), true);
    setHidden(c->audioprogressLabel, false);
    setHidden(c->audioFileSizeLabel, false);
  }
  setHidden(c->recordingTimeBgView, soundOnly || camera);
  setHidden(superviewOf(c->framIm), true);
  setHidden(superviewOf(c->fpsIm), true);
  if (ui::View* row = superviewOf(c->captrueIm)) {
    row->setHidden(false);
    row->setFrame(kCameraRowRecording);
  }
  setHidden(c->captrueIm, true);
  setHidden(superviewOf(c->captrueItemBox), true);
  setHidden(c->pauseOrReume, camera);
  setHidden(superviewOf(c->audioIm), true);
  setImage(c->recordBtn, "btnStopRecord_Normal");
  setImage(c->captureRecordStopBtn, "btnStopRecord_Normal");
  for (ui::Button* pause : {static_cast<ui::Button*>(c->pauseOrReume), static_cast<ui::Button*>(c->resumeAudioBtn),
                            static_cast<ui::Button*>(c->captruePauseOrResumeBtn)})
    setImage(pause, "btnPauseRecord_Normal");
  if (!isVideo) return;
  if (auto* b = dynamic_cast<ui::Button*>(tag40(c->captrueInputView))) setImage(b, "btnStopRecord_Normal");
  setHidden(tag40(c->captrueInputView), true);
  if (c->captrueRecordView) {
    if (!c->captrueRecordView->superview() && c->captrueInputView) c->captrueInputView->addSubview(c->captrueRecordView);
    c->captrueRecordView->setHidden(false);
  }
}

}  // namespace

std::atomic<bool>& OnceOnlyRules::isAutoSplitOnceDeferred() {
  static std::atomic<bool> deferred{false};
  return deferred;
}

AppDelegate* AppDelegate::controls() {
  if (ui::Application* app = ui::Application::shared())
    if (auto* main = dynamic_cast<AppDelegate*>(app->delegate())) return main;
  return this;
}

void AppDelegate::recordScreenClicked(ui::Control*) {
  AppDelegate* s = sharedInstance();
  s->autoStop_Duration = 0;
  s->isShowReverseTime = false;
  recordAfterScreenClicked();
}

void AppDelegate::recordAfterScreenClicked(ui::Control*) {
  AppDelegate* s = sharedInstance();
  AppDelegate* c = controls();
  s->generateMemoryInfo();
  s->isAutoStop = foundation::UserDefaults::standard().boolForKey("IsAutoStop");
  s->recordProgressNum = 0;
  QVRecordManager* recorder = s->recordManager();
  if (recorder->status != QVRecordStatusStopped) {
    stopRecordingSequence(false);
    return;
  }

  s->fileDuration = 0;
  s->fileSize = 0;
  setEnabled(c->screenItempopBtn, false);
  switch (recorder->recordVideoType.load()) {
    case QVRecordVideoTypeAudioOnly:
      // "No Sound" would make an empty sound file.
      if (recorder->recordAudioType == QVRecordAudioTypeNone) {
        foundation::consoleLog("sound recording not started: no sound source is chosen");
        setEnabled(c->screenItempopBtn, true);
        alert("Alert_NoSoundSource_Message");
        return;
      }
      if (!checkCaptureAudio()) {
        openSetting(capture::MediaType::Audio, [this] { recordAudio(); });
        return;
      }
      recordAudio();
      if (recorder->status != QVRecordStatusStopped) setHidden(c->resumeAudioBtn, false);
      return;
    case QVRecordVideoTypeCamera:
      if (!recorder->selectedVideoDevice) {
        alert("Alert_Camera_Message");
        return;
      }
      if (checkCapture(true))
        recordVideo();
      else
        openSetting(capture::MediaType::Video, [this] { recordVideo(); });
      return;
    default:
      if (canRecordScreen()) {
        recorder->startRecordScreen();
      } else {
        recorder->captrueScreenInputEnable(true);
        ui::Workspace::sharedWorkspace().openURL(
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
      }
  }
}

void AppDelegate::setRecordingChoicesEnabled(bool enabled) {
  AppDelegate* c = controls();
  for (ui::Control* control : std::initializer_list<ui::Control*>{
           c->chooseViewItemBox, c->backhomeBtn, c->screenItempopBtn, c->frameItemBox, c->fpstemBox, c->audioItemBox,
           c->audioExtensionBox, c->onlyAudio_AudioTypePopBtn, c->systemAudioBox, c->micphoneBox, c->captruesBox})
    setEnabled(control, enabled);
}

void AppDelegate::recordStartRefused() {
  foundation::consoleLog("recording not started: the recorder refused the start (%s)",
                         sharedInstance()->outputPath.get().c_str());
  setRecordingChoicesEnabled(true);
  setEnabled(controls()->captrueItemBox, true);
  alert("Alert_RecordStart_Message");
}

void AppDelegate::startFromWindow(bool isVideo) {
  AppDelegate* s = sharedInstance();
  QVRecordManager* recorder = s->recordManager();
  s->outputPath = createoutputPath(isVideo);
  if (!recorder->startRecording()) {
    recordStartRefused();
    return;
  }
  setRecordingChoicesEnabled(false);
  showRecordingLayout(controls(), isVideo, recorder->recordingVideoType);
}

void AppDelegate::recordVideo() { startFromWindow(true); }

void AppDelegate::recordAudio() { startFromWindow(false); }

void AppDelegate::stopRecordingSequence(bool forQuit) {
  TZLOG_TRACE();
  AppDelegate* s = sharedInstance();
  AppDelegate* c = controls();
  QVRecordManager* recorder = s->recordManager();
  EncodeManager* encoder = recorder->encodeManager();
  // The entry and the idle layout are those of what was recorded.
  const unsigned long source = recorder->recordingVideoType;
  const std::vector<ScreenDescription> screens = recorder->env.screens ? recorder->env.screens()
                                                                      : std::vector<ScreenDescription>{};
  // Refreshes and stops queued for this recording are dropped from here on.
  ++s->recordingNumber_;

  if (source == QVRecordVideoTypeFullScreen) setHidden(c->screenItemBoxContentView, screens.empty());
  setRecordingChoicesEnabled(true);
  setHidden(c->captrueRecordView, true);
  setHidden(tag40(c->captrueInputView), false);

  // The entry gets the final figures once the encoder has finished the file.
  const std::string recordedPath = s->outputPath.get();
  const bool soundOnly = source == QVRecordVideoTypeAudioOnly;
  double duration = std::max(s->fileDuration.load(), recordedSeconds(*encoder, soundOnly));
  // Less than one encoder frame of sound (1152 samples) writes a file that holds no sound frame.
  const uint64_t soundBytesPerFrame = 1152ull * 4 * static_cast<uint64_t>(std::max<int32_t>(encoder->audioChannels, 1));
  const bool noSound = soundOnly && encoder->nTotalAudiosize() < soundBytesPerFrame;
  recorder->stopRecording();
  // An encoder behind the pushes (a loaded machine) finishes the queued frames in the stop: the file is then
  // longer than what was encoded before it.
  if (!soundOnly) duration = std::max(duration, encoder->finishedDuration() / 1000.0);
  // A file that lost its folder was saved elsewhere: the entry names where it is.
  const std::string saved = encoder->savedPath();
  const std::string path = saved.empty() ? recordedPath : saved;
  std::error_code missing;
  if (noSound) {
    std::error_code removed;
    fs::remove(path, removed);
    foundation::consoleLog("record control: no sound reached %s; the file is removed, not listed", path.c_str());
  } else if (!fs::exists(path, missing)) {
    // The library removes a file that writing failed to give anything of use.
    foundation::consoleLog("record control: nothing of %s was kept; no entry is listed", path.c_str());
  } else {
    std::error_code ec;
    const uintmax_t written = fs::file_size(path, ec);
    FileListEntry entry;
    entry.path = path;
    entry.name = fs::path(path).filename().string();
    entry.duration = duration;
    entry.size = ec ? s->fileSize.load() : static_cast<double>(written);
    entry.date = dateToString(getNowTimeTimestamp());
    entry.isVideo = source != QVRecordVideoTypeAudioOnly;
    FileListStore::addEntry(entry);
  }

  setImage(c->recordBtn, "btnStartRecrord_Normal");
  setImage(c->captureRecordStopBtn, "btnStartRecrord_Normal");
  if (auto* b = dynamic_cast<ui::Button*>(tag40(c->captrueInputView))) setImage(b, "btnStartRecrord_Normal");
  setEnabled(c->backhomeBtn, true);
  if (source == QVRecordVideoTypeFullScreen || source == QVRecordVideoTypeArea)
    setHidden(superviewOf(c->screenItempopBtn), screens.size() < 2);

  foundation::UserDefaults& d = foundation::UserDefaults::standard();
  // A once-only rule ends with the recording it applied to; one chosen during this recording waits for the next.
  if (s->isAutoStopOnce) {
    d.setInteger(0, "IsAutoStop");
    s->isAutoStop = false;
    s->isAutoStopOnce = false;
  }
  if (OnceOnlyRules::isAutoSplitOnceDeferred()) {
    OnceOnlyRules::isAutoSplitOnceDeferred() = false;
  } else if (s->isAutoSplitOnce) {
    d.setInteger(0, "SplitType");
    s->isAutoSplitOnce = false;
  }

  // The idle layout.
  if (!soundOnly) setHidden(c->recordingTimeBgView, true);
  if (soundOnly) {
    setHidden(superviewOf(c->onlyAudio_AudioTypeIm), false);
    setHidden(c->audioprogressLabel, true);
    setHidden(c->audioFileSizeLabel, true);
  }
  setHidden(superviewOf(c->framIm), false);
  setHidden(superviewOf(c->fpsIm), false);
  if (ui::View* row = superviewOf(c->captrueIm)) row->setFrame(kCameraRowIdle);
  setHidden(c->captrueIm, false);
  setHidden(superviewOf(c->captrueItemBox), false);
  setHidden(c->pauseOrReume, true);
  // A recording stopped while paused leaves no "continue" image for the next one.
  for (ui::Button* pause : {static_cast<ui::Button*>(c->pauseOrReume), static_cast<ui::Button*>(c->resumeAudioBtn),
                            static_cast<ui::Button*>(c->captruePauseOrResumeBtn)})
    setImage(pause, "btnPauseRecord_Normal");
  setHidden(superviewOf(c->audioIm), false);
  setRecordingChoicesEnabled(true);
  setEnabled(c->captrueItemBox, true);

  // The labels back to zero.
  const std::string zeroSize = s->sizeText(0);
  ui::Application* app = ui::Application::shared();
  if (soundOnly) {
    setHidden(c->videoSetsView, true);
    setHidden(c->resumeAudioBtn, true);
    setText(c->recordCurrentTimelabel, "00:00:00");
    setText(c->recordFileSizelabel, zeroSize);
    setText(c->audioprogressLabel, "00:00:00");
    setText(c->audioFileSizeLabel, zeroSize);
  } else {
    setText(c->recordCurrentTimelabel, "00:00:00");
    setText(c->captrueRecordTimeLabel, "00:00:00");
    setText(c->captrueFilesizeLabel, zeroSize);
  }
  if (app) app->setBadgeLabel("00:00:00");

  // The region controller of the recorded screen goes.
  auto& controllers = recorder->recordWindowControllerArray;
  for (auto it = controllers.begin(); it != controllers.end(); ++it) {
    if ((*it)->screen != recorder->screen()) continue;
    (*it)->setDelegate(nullptr);
    (*it)->orderOutWindow();
    controllers.erase(it);
    break;
  }
  if (app) app->setBadgeLabel("");
  if (forQuit) return;
  if (noSound) alert("Alert_NoSound_Message");

  enterFileListAction(c->fileListBtn);
  if (s->finshpopIndex == 2) {
    applicationWillTerminate();
    return;
  }
  if (!s->everyTime) s->finshpopIndex = 1;
}

void AppDelegate::pauseOrResumeAction(ui::Control*) {
  QVRecordManager* recorder = sharedInstance()->recordManager();
  AppDelegate* c = controls();
  const bool paused = recorder->status == QVRecordStatusPaused;
  if (paused)
    recorder->resumeRecording();
  else
    recorder->pauseRecording();
  const char* image = paused ? "btnPauseRecord_Normal" : "btnContinueRecord_Normal";
  setImage(c->pauseOrReume, image);
  setImage(c->resumeAudioBtn, image);
  setImage(c->captruePauseOrResumeBtn, image);
}

void AppDelegate::OnorOffCaptrueCamera(ui::Control*) {
  ui::PopUpButton* box = controls()->captrueItemBox;
  if (!box) return;
  const bool on = box->indexOfSelectedItem() != 1;
  box->selectItemAtIndex(on ? 1 : 2);
  captrueChangeAction(box);
  box->setTitle(localizedStringForKey(on ? "Main_On" : "Main_Off"));
}

void AppDelegate::installRecordControlHooks(QVRecordManager* recorder) {
  QVRecordManager::Environment& env = recorder->env;
  env.recordScreenClicked = [this] { controls()->recordScreenClicked(); };
  env.showAlert = [](const std::string& message) {
    QVAlertBlocks::showModleMessage(message, localizedStringForKey("Alert_Title"));
  };
  env.selectAudioSourceItem = [this](long index) {
    AppDelegate* c = controls();
    for (ui::PopUpButton* box : {c->audioItemBox, c->onlyAudio_AudioTypePopBtn}) {
      if (!box) continue;
      box->selectItemAtIndex(static_cast<int>(index));
      box->setTitle(box->titleOfSelectedItem());
    }
    if (c->audioItemBox) {
      setText(c->selectAudioTitleBoxLabel, c->audioItemBox->titleOfSelectedItem());
      setText(c->onlyAudio_AudioTypeTitle, c->audioItemBox->titleOfSelectedItem());
    }
  };
  env.requestCameraAccess = [](std::function<void(bool)> completion) {
    CapturePermissions::shared().requestAccess(capture::MediaType::Video, std::move(completion));
  };
  env.cameraAuthorized = [] {
    return CapturePermissions::shared().authorizationStatus(capture::MediaType::Video) == CapturePermissions::Authorized;
  };
  env.checkCaptureAudio = [this] { return checkCaptureAudio(); };
  env.checkCapture = [this](bool showAlert) { return checkCapture(showAlert); };
  env.setTimeSetsBtnEnabled = [this](bool enabled) { setEnabled(controls()->timeSetsBtn, enabled); };
}
