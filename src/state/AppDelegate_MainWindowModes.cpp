// The main window's two faces and its record sources: the home panel, the recording panel laid out for each
// source (window size, rows, the screen chooser, the camera list), and the quality, frame-rate and
// sound-format choices.
#include <charconv>
#include <cstdio>

#include "kit/LevelViews.h"
#include "kit/QVButton.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TitleBar.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"
#include "state/MainWindowLook.h"
#include "state/TZLog.h"

using namespace ui;

namespace {

constexpr double kWidth = 628;

void setHidden(View* v, bool hidden) {
  if (v) v->setHidden(hidden);
}

// Puts a view that has lost its superview back, below `below` when that is a subview there.
void reattach(View* v, View* parent, View* below = nullptr) {
  if (!v || !parent || v->superview()) return;
  if (below && below->superview() == parent)
    parent->addSubview(v, WindowOrderingMode::Below, below);
  else
    parent->addSubview(v);
}

bool hasCamera() { return !capture::devicesWithMediaType(capture::MediaType::Video).empty(); }

// A pop-up shows the title of its chosen entry.
void showChosenTitle(PopUpButton* p) { p->setTitle(p->titleOfSelectedItem()); }

}  // namespace

void AppDelegate::resizeMainWindow(double height) {
  if (!window_) return;
  const ui::Rect old = window_->frame();
  window_->setFrame(ui::Rect(old.midX() - kWidth / 2, old.midY() - height / 2, kWidth, height), true);
  window_->setMinSize({kWidth, height});
  window_->setMaxSize({kWidth, height});
  if (infoView) infoView->setFrame(ui::Rect(0, 0, kWidth, height - 30));
  if (windTitleBg) windTitleBg->setFrame(ui::Rect(0, height - 28, kWidth, 28));
}

void AppDelegate::fullScreenClicked(Control* sender) {
  TZLOG_TRACE();
  if (!sender) return;
  AppDelegate* shared = sharedInstance();
  setHidden(infoView, false);
  setHidden(homeView, true);
  refreshStateMenuItem();
  shared->isCanKeyEvent = true;
  const long type = sender->tag();
  shared->recordManager()->recordVideoType = static_cast<unsigned long>(type);
  if (type != 4 && captruesBox) {
    captruesBox->removeAllItems();
    captruesBox->addItemWithTitle(LanguageManager::localizedStringForKey("SelectCaptrue"));
    showChosenTitle(captruesBox);
  }
  if (chooseViewItemBox) {
    chooseViewItemBox->selectItemAtIndex(static_cast<int>(type + 1));
    areaChangeAction(chooseViewItemBox);
  }
}

void AppDelegate::areaChangeAction(PopUpButton* sender) {
  TZLOG_TRACE();
  if (!sender || sender->indexOfSelectedItem() < 1) return;
  AppDelegate* shared = sharedInstance();
  QVRecordManager* recorder = shared->recordManager();
  generateMemoryInfo();
  showChosenTitle(sender);
  const long T = sender->indexOfSelectedItem() - 1;
  recorder->recordVideoType = static_cast<unsigned long>(T);

  setHidden(audioSetsView, false);
  setHidden(voiceWaveView, T != 4);
  if (audioprogressLabel) audioprogressLabel->setStringValue("00:00:00");
  if (audioFileSizeLabel) {
    char size[32];
    std::snprintf(size, sizeof size, "%.2f MB / ", 0.0);
    audioFileSizeLabel->setStringValue(size + systemFreeSpace());
  }

  if (screenItempopBtn) {
    screenItempopBtn->removeAllItems();
    screenItempopBtn->setContentTintColor(Color::whiteColor());
    View* box = screenItempopBtn->superview();
    MainWindowLook::styleLayer(box, MainWindowLook::panelColour(), 5, true, 0.5, MainWindowLook::frameGrey());
    if (T == 0) {
      const std::vector<Screen> screens = Screen::screens();
      setHidden(box, screens.empty());
      if (!screens.empty()) {
        screenItempopBtn->addItemWithTitle("");
        screenItempopBtn->itemAtIndex(0)->setHidden(true);
        for (const Screen& s : screens) screenItempopBtn->addItemWithTitle(s.localizedName());
        screenItempopBtn->selectItemAtIndex(1);
        screenItemChange(screenItempopBtn);
        setHidden(box, screens.size() < 2);
      }
    } else {
      setHidden(box, true);
    }
  }

  if (T != 3) {
    if (T == 4 && !shared->voiceContentView && voiceWaveView) {
      auto wave = std::make_unique<VLVoiceWaveView>(voiceWaveView->bounds());
      wave->setWantsLayer(true);
      wave->layer()->setCornerRadius(10);
      wave->layer()->setMasksToBounds(true);
      voiceWaveView->setWantsLayer(true);
      voiceWaveView->layer()->setCornerRadius(10);
      voiceWaveView->layer()->setMasksToBounds(true);
      shared->voiceContentView = voiceWaveView->addSubview(std::move(wave));
    }
    resizeMainWindow(220);
    if (T != 4) setHidden(screenItemBoxContentView, true);

    if (!hasCamera()) recorder->selectedVideoDevice.reset();
    if (captrueContentVideoView) captrueContentVideoView->setImage(Image());
    if (shared->clearCameraWindowPicture) shared->clearCameraWindowPicture();
    recorder->captrueVideoInputEnable(shared->isCaptrue);
    const double h = window_ ? window_->frame().height() : 220;
    if (infoView) infoView->setFrame(ui::Rect(0, 0, kWidth, h - 30));
    if (infoContentView) {
      const ui::Rect f = infoContentView->frame();
      infoContentView->setFrame(ui::Rect(0, f.minY(), kWidth, f.height()));
    }
    setHidden(captrueInputView, true);
    setHidden(infoContentView, false);
    setHidden(recordBtn, false);
    if (infoContentView && infoDocementView && !infoDocementView->superview())
      infoContentView->setDocumentView(infoDocementView);
    reattach(infoContentView, infoView);
    if (window_) reattach(infoView, window_->contentView(), windTitleBg.get());
    if (T == 4) {
      setHidden(videoSetsView, true);
      setHidden(audioExtensionView, false);
      reattach(audioExtensionView, infoDocementView);
    } else {
      setHidden(videoSetsView, false);
      setHidden(audioExtensionView, true);
    }
  } else {
    setHidden(screenItemBoxContentView, true);
    resizeMainWindow(490);
    setHidden(infoContentView, true);
    setHidden(recordBtn, true);
    setHidden(captrueInputView, false);
    reattach(captrueInputView, infoView);
    if (window_) reattach(infoView, window_->contentView(), windTitleBg.get());
    if (captruesBox) {
      captruesBox->removeAllItems();
      captruesBox->addItemWithTitle(LanguageManager::localizedStringForKey("SelectCaptrue"));
      showChosenTitle(captruesBox);
    }
    if (checkCapture(false)) {
      std::optional<capture::CaptureDevice> chosen = capture::defaultDeviceWithMediaType(capture::MediaType::Video);
      const auto cameras = capture::devicesWithMediaType(capture::MediaType::Video);
      for (const auto& camera : cameras) {
        if (camera.localizedName == "FaceTime HD Camera") {
          if (captruesBox) captruesBox->addItemWithTitle("FaceTime HD 高清摄像头");
          chosen = camera;
        } else if (captruesBox) {
          captruesBox->addItemWithTitle(camera.localizedName);
        }
      }
      if (captruesBox) captruesBox->setContentTintColor(Color::whiteColor());
      recorder->selectedVideoDevice = chosen;
      if (cameras.empty()) {
        recorder->captrueVideoInputEnable(false);
      } else {
        if (captruesBox) {
          captruesBox->selectItemAtIndex(1);
          showChosenTitle(captruesBox);
        }
        recorder->captrueVideoInputEnable(true);
      }
    }
  }

  const double w = window_ ? window_->frame().width() : kWidth;
  if (windTitleBg && window_) windTitleBg->setFrame(ui::Rect(0, window_->frame().height() - 28, w, 28));
  if (audioItemBox) audioChangeAction(audioItemBox);
  setHidden(infoDocementView, T == 4);
  if (onlyAudio_AudioTypeIm) setHidden(onlyAudio_AudioTypeIm->superview(), T != 4);
  setHidden(audioprogressLabel, true);
  setHidden(audioFileSizeLabel, true);
  if (startSetsBtn) startSetsBtn->setFrameOrigin(T == 3 ? ui::Point{w - 25, 90} : ui::Point{w - 35, 74});
}

void AppDelegate::backHomeAction(Control*) {
  TZLOG_TRACE();
  AppDelegate* shared = sharedInstance();
  QVRecordManager* recorder = shared->recordManager();
  recorder->captrueVideoInputEnable(false);
  recorder->captrueScreenInputEnable(false);
  recorder->captrueAudioInputEnable(false);
  if (!hasCamera()) recorder->selectedVideoDevice.reset();
  if (captrueContentVideoView) captrueContentVideoView->setImage(Image());
  if (shared->clearCameraWindowPicture) shared->clearCameraWindowPicture();
  setHidden(infoView, true);
  setHidden(captrueInputView, true);
  setHidden(homeView, false);
  resizeMainWindow(197);
  refreshStateMenuItem();
}

void AppDelegate::screenItemChange(PopUpButton* sender) {
  if (sender) showChosenTitle(sender);
}

void AppDelegate::frameChangeAction(PopUpButton* sender) {
  if (!sender) return;
  AppDelegate* shared = sharedInstance();
  showChosenTitle(sender);
  if (selectFramTitleBoxLabel) selectFramTitleBoxLabel->setStringValue(sender->shownTitle());
  shared->framItemIndex = sender->indexOfSelectedItem() - 1;
  foundation::UserDefaults::standard().setInteger(shared->framItemIndex, "FramItemIndex");
}

void AppDelegate::fpsChangeAction(PopUpButton* sender) {
  if (!sender) return;
  AppDelegate* shared = sharedInstance();
  showChosenTitle(sender);
  const std::string title = sender->shownTitle();
  if (selectFpsTitleBoxLabel) selectFpsTitleBoxLabel->setStringValue(title);
  // The number before the first blank, read the same whatever the user's locale.
  const std::string word = title.substr(0, title.find(' '));
  float fps = 0;
  std::from_chars(word.data(), word.data() + word.size(), fps);
  shared->fps = fps;
  shared->fpsItemIndex = sender->indexOfSelectedItem() - 1;
  foundation::UserDefaults::standard().setInteger(shared->fpsItemIndex, "FpsItemIndex");
}

void AppDelegate::audioExpChangeAction(PopUpButton* sender) {
  if (!sender) return;
  AppDelegate* shared = sharedInstance();
  showChosenTitle(sender);
  shared->audioExtensionIndex = sender->indexOfSelectedItem() - 1;
  foundation::UserDefaults::standard().setInteger(shared->audioExtensionIndex, "AudioTypeIndex");
}
