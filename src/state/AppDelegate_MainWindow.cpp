// Construction of the main window: setWindow turns the laid-out window into the working one and does the
// start-up duties that need its controls.
#include "engine/EncodeManager.h"
#include "kit/LevelViews.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/Image.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"
#include "state/MainWindowLook.h"
#include "state/TZBookmark.h"
#include "state/TZLog.h"

using namespace ui;

namespace {

// A level bar that starts empty and cyan.
NSVertProgressView* levelBar(View* parent, const ui::Rect& frame) {
  auto bar = std::make_unique<NSVertProgressView>(frame);
  bar->setTrackColor(Color::cyanColor());
  bar->setProgress(0);
  return parent->addSubview(std::move(bar));
}

// The bar beside a pop-up's container in the camera panel.
NSVertProgressView* barBesideContainer(View* panel, PopUpButton* popUp) {
  if (!panel || !popUp || !popUp->superview()) return nullptr;
  const ui::Rect c = popUp->superview()->frame();
  return levelBar(panel, ui::Rect(c.maxX() + 5, c.minY(), 6, c.height()));
}

}  // namespace

void AppDelegate::setWindow(HomeMainWindow* window) {
  TZLOG_TRACE();
  window_ = window;
  if (!window) return;
  const ui::Rect old = window->frame();
  window->setFrame(ui::Rect(old.midX() - 314, old.midY() - 98.5, 628, 197), true);
  window->setMinSize({628, 197});
  window->setMaxSize({628, 197});
  AppDelegate* shared = sharedInstance();
  shared->homeMainWindow = window;
  window->setStandardWindowButtonHidden(WindowButton::Zoom, true);
  addStartSetsMenu();
  MainWindowLook::captionColours(*this);
  shared->inputDevices = SonyxDevice::inputDevices();
  shared->outputDevices = SonyxDevice::outputDevices();

  shared->resumeAudioBtn = resumeAudioBtn;
  shared->framIm = framIm;
  shared->fpsIm = fpsIm;
  shared->captrueIm = captrueIm;
  shared->audioIm = audioIm;
  shared->onlyAudio_AudioTypePopBtn = onlyAudio_AudioTypePopBtn;
  shared->onlyAudio_AudioTypeIm = onlyAudio_AudioTypeIm;
  shared->onlyAudio_AudioTypeTitle = onlyAudio_AudioTypeTitle;
  shared->audioprogressLabel = audioprogressLabel;
  shared->audioFileSizeLabel = audioFileSizeLabel;
  shared->recordingTimeBgView = recordingTimeBgView;
  shared->voiceWaveView = voiceWaveView;

  for (View* v : {static_cast<View*>(voiceWaveView), static_cast<View*>(audioprogressLabel),
                  static_cast<View*>(audioFileSizeLabel), static_cast<View*>(infoContentView), infoView})
    if (v) v->setHidden(true);
  if (onlyAudio_AudioTypeIm && onlyAudio_AudioTypeIm->superview())
    onlyAudio_AudioTypeIm->superview()->setHidden(true);

  MainWindowLook::timeLabelBackgrounds(*this);
  window->setTitle(LanguageManager::localizedStringForKey("Meun_App"));
  foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
  shared->watermarkTextString = defaults.stringForKey("Watermark_textString");
  if (defaults.hasKey("Watermark_imagePath")) {
    const std::string path = defaults.stringForKey("Watermark_imagePath");
    TZBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
    const Image image = Image::imageWithContentsOfFile(path);
    shared->watermarkImage = image ? image.toQImage() : QImage();
  }

  // Key-down and left-mouse-down, here and in other applications; both hand this instance the event.
  constexpr EventMask kMonitorMask = 0x403;
  eventGlobalMonitor =
      EventMonitor::addGlobalMonitorForEventsMatchingMask(kMonitorMask, [this](const Event& e) { eventMonitorHandler(e); });
  eventLocalMonitor = EventMonitor::addLocalMonitorForEventsMatchingMask(kMonitorMask, [this](const Event& e) {
    eventMonitorHandler(e);
    return &e;
  });

  shared->infoView = infoView;
  shared->screenItemBoxContentView = screenItemBoxContentView;
  shared->screenItempopBtn = screenItempopBtn;
  shared->infoContentView = infoContentView;
  shared->infoDocementView = infoDocementView;
  shared->recordCurrentTimelabel = recordCurrentTimelabel;
  shared->recordFileSizelabel = recordFileSizelabel;
  shared->chooseViewItemBox = chooseViewItemBox;
  shared->captrueItemBox = captrueItemBox;
  shared->audioItemBox = audioItemBox;
  shared->frameItemBox = frameItemBox;
  shared->fpstemBox = fpstemBox;
  shared->backhomeBtn = backhomeBtn;
  shared->setsBtn = setsBtn;
  shared->timeSetsBtn = timeSetsBtn;
  shared->splitSetsBtn = splitSetsBtn;
  shared->fileListBtn = fileListBtn;
  shared->startSetsBtn = startSetsBtn;
  shared->pauseOrReume = pauseOrReume;
  shared->audioExtensionIm = audioExtensionIm;
  shared->audioExtensionBox = audioExtensionBox;
  shared->audioExtensionView = audioExtensionView;
  shared->videoSetsView = videoSetsView;
  shared->audioSetsView = audioSetsView;
  shared->pencilBtn = pencilBtn;
  shared->screenShortBtn = screenShortBtn;

  if (EncodeManager* encoder = shared->recordManager()->encodeManager()) {
    encoder->splitTime = static_cast<int32_t>(defaults.integerForKey("SplitTime"));
    if (encoder->splitTime == 0) encoder->splitTime = 20;
    encoder->splitSize = static_cast<int32_t>(defaults.integerForKey("SplitSize"));
    if (encoder->splitSize == 0) encoder->splitSize = 10;
  }
  shared->captrueRecordTimeLabel = captrueRecordTimeLabel;
  shared->captrueFilesizeLabel = captrueFilesizeLabel;

  window->center();
  window->setOpaque(false);
  MainWindowLook::windowColours(*this);

  fillMainWindowPopUps();
  MainWindowLook::popUpContainers(*this);

  if (audioIm && audioIm->superview()) {
    const ui::Rect a = audioIm->frame();
    progressView = levelBar(audioIm->superview(), ui::Rect(a.maxX() + 15, a.minY() + 5, 6, a.height() - 10));
    shared->progressView = progressView;
  }
  MainWindowLook::sourceButtonsAndIcons(*this, shared->isCaptrue);

  if (frameItemBox) frameChangeAction(frameItemBox);
  if (fpstemBox) fpsChangeAction(fpstemBox);
  shared->recordBtn = recordBtn;
  showScreenRecordingPrompt();
  if (captrueItemBox) captrueChangeAction(captrueItemBox);

  if (captrueInputView) {
    const ui::Rect f = captrueInputView->frame();
    captrueInputView->setFrame(ui::Rect(f.minX(), 60, f.width(), f.height()));
    shared->captrueContentVideoView = captrueContentVideoView;
    fillCameraPanelPopUps();
    MainWindowLook::cameraPanel(*this);
    systemProgress = barBesideContainer(captrueInputView, systemAudioBox);
    micphoneProgress = barBesideContainer(captrueInputView, micphoneBox);
    shared->systemProgress = systemProgress;
    shared->micphoneProgress = micphoneProgress;
    const char* captions[] = {"Main_CaptureCamera", "Main_SystemAudio", "Main_Micphone"};
    for (int i = 0; i < 3; ++i)
      if (auto* caption = dynamic_cast<TextField*>(captrueInputView->viewWithTag(10 * (i + 1)))) {
        caption->setTextColor(Color::whiteColor());
        caption->setStringValue(LanguageManager::localizedStringForKey(captions[i]));
      }
  }

  MainWindowLook::recordingPanelHover(*this);
  MainWindowLook::timeStrip(*this);
  if (recordingTimeBgView && infoView) {
    const ui::Rect f = recordingTimeBgView->frame();
    recordingTimeBgView->setFrameOrigin({f.minX(), (infoView->frame().height() - f.height()) / 2});
    recordingTimeBgView->setHidden(true);
    // Under the camera panel, which covers it while a camera recording runs.
    if (captrueInputView && captrueInputView->superview() == infoView)
      infoView->addSubview(recordingTimeBgView, ui::WindowOrderingMode::Below, captrueInputView);
    else
      infoView->addSubview(recordingTimeBgView);
  }
  if (captrueRecordView && captrueInputView) {
    const ui::Rect f = captrueRecordView->frame();
    captrueRecordView->setFrameOrigin({captrueInputView->frame().width() - f.width(), f.minY()});
    MainWindowLook::cameraStrip(*this);
  }
  MainWindowLook::cameraPanelHover(*this);
  window->center();
  buildTitleBar();
}
