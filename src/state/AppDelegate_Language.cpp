// The language switch and the relabelling of the main menu and the main window in the language in force.
#include <array>
#include <optional>

#include "engine/QVRecordManager.h"
#include "kit/QVButton.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Font.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"

using LanguageManager::localizedStringForKey;

namespace {

// The preferred languages of the application's own domain, used from the next launch on.
const char* preferredLanguageFor(long index) {
  if (index == 1) return "zh_CN";
  if (index == 2) return "zh_HK";
  return "en";
}

void relabelMenu(ui::Menu* menu, int depth) {
  if (!menu || depth > 3) return;
  for (ui::MenuItem* item : menu->items()) {
    if (!item->identifier().empty()) {
      item->setTitle(localizedStringForKey(item->identifier()));
      if (item->submenu()) item->submenu()->setTitle(item->title());
    }
    relabelMenu(item->submenu(), depth + 1);
  }
}

// Empties a pop-up, adds the entries (after an empty one, never a choice, when `emptyFirst`), selects
// `selected` and shows it.
void refill(ui::PopUpButton* box, const std::vector<std::string>& titles, int selected, bool emptyFirst = true) {
  if (!box) return;
  box->removeAllItems();
  if (emptyFirst) {
    box->addItemWithTitle("");
    box->itemAtIndex(0)->setHidden(true);
  }
  for (const std::string& t : titles) box->addItemWithTitle(t);
  box->selectItemAtIndex(selected);
  box->setTitle(box->titleOfSelectedItem());
}

std::vector<std::string> texts(std::initializer_list<const char*> keys) {
  std::vector<std::string> out;
  for (const char* k : keys) out.push_back(localizedStringForKey(k));
  return out;
}

void setCaption(ui::TextField* label, const ui::PopUpButton* box) {
  if (label && box) label->setStringValue(box->shownTitle());
}

}  // namespace

void AppDelegate::setLange(long index) {
  foundation::UserDefaults& d = foundation::UserDefaults::standard();
  d.setInteger(index, "AppLanguage");
  // Stored in the settings store itself; no command is run.
  d.setObject(foundation::PlistValue(foundation::PlistArray{foundation::PlistValue(std::string(preferredLanguageFor(index)))}),
              "AppleLanguages");
  d.synchronize();
  LanguageManager::setLanguage();
  foundation::NotificationCenter::defaultCenter().postNotification("ChangeLanguageNotification");
  changeLanguage();
}

void AppDelegate::changeLanguage() {
  AppDelegate* shared = sharedInstance();
  QVRecordManager* recorder = shared->recordManager();
  shared->rebuildTimeFramStyles();

  relabelMenu(mainMenu, 1);
  if (window_) window_->setTitle(localizedStringForKey("Meun_App"));

  refill(frameItemBox, shared->frameTitles(), static_cast<int>(shared->framItemIndex.load()) + 1);
  const std::vector<std::string> sources =
      texts({"Main_Full_Screen", "Main_Custom_Area", "Main_App_Window", "Main_Camera", "Main_Audio_Only"});
  refill(chooseViewItemBox, sources, static_cast<int>(recorder->recordVideoType.load()) + 1);
  const std::vector<std::string> onOff = texts({"Main_On", "Main_Off"});
  refill(captrueItemBox, onOff, shared->isCaptrue ? 1 : 2);
  const std::vector<std::string> soundSources =
      texts({"Main_Audio_System", "Main_Audio_Micphone", "Main_Audio_System&Micphone", "Main_Audio_None"});
  const int soundIndex = static_cast<int>(recorder->recordAudioType.load()) + 1;
  refill(audioItemBox, soundSources, soundIndex);
  refill(onlyAudio_AudioTypePopBtn, soundSources, soundIndex);

  const ui::Font font = LanguageManager::isEnglishLanguage() ? ui::Font::fontWithName(".AppleSystemUIFont", 13)
                                                             : ui::Font::fontWithName(".AppleSystemUIFontThin", 13);
  const std::array<QVButton*, 5> sourceButtons = {fullScreenBtn, customAreaBtn, reginScreenBtn, capureBtn, audioBtn};
  for (size_t i = 0; i < sourceButtons.size(); ++i) {
    if (!sourceButtons[i]) continue;
    sourceButtons[i]->setTitle(sources[i]);
    sourceButtons[i]->setFont(font);
  }

  if (captruesBox) {
    captruesBox->removeAllItems();
    captruesBox->addItemWithTitle(localizedStringForKey("SelectCaptrue"));
    captruesBox->setTitle(captruesBox->titleOfSelectedItem());
    // The cameras are listed, and camera access asked for (which may ask the user), only while the camera
    // panel shows the list.
    const bool panelShown = shared->infoView && !shared->infoView->isHidden() && captrueInputView &&
                            !captrueInputView->isHiddenOrHasHiddenAncestor();
    if (panelShown && (!recorder->env.checkCapture || recorder->env.checkCapture(false))) {
      const std::vector<capture::CaptureDevice> cameras = capture::devicesWithMediaType(capture::MediaType::Video);
      std::optional<capture::CaptureDevice> chosen = capture::defaultDeviceWithMediaType(capture::MediaType::Video);
      for (const capture::CaptureDevice& camera : cameras) {
        if (camera.localizedName == "FaceTime HD Camera") {
          captruesBox->addItemWithTitle(localizedStringForKey("FaceTimeHD"));
          chosen = camera;
        } else {
          captruesBox->addItemWithTitle(camera.localizedName);
        }
      }
      // The camera in use stays chosen while it is listed, and its entry is the one shown.
      int selected = -1;
      for (size_t i = 0; i < cameras.size(); ++i)
        if (recorder->selectedVideoDevice && cameras[i] == *recorder->selectedVideoDevice) selected = static_cast<int>(i);
      if (selected < 0 && chosen)
        for (size_t i = 0; i < cameras.size(); ++i)
          if (cameras[i] == *chosen) selected = static_cast<int>(i);
      if (selected >= 0) {
        recorder->selectedVideoDevice = cameras[static_cast<size_t>(selected)];
        captruesBox->selectItemAtIndex(selected + 1);
      }
      captruesBox->setTitle(captruesBox->titleOfSelectedItem());
    }
    captruesBox->setContentTintColor(ui::Color::whiteColor());
  }

  const unsigned long sound = recorder->recordAudioType;
  refill(systemAudioBox, onOff, sound == QVRecordAudioTypeSystem || sound == QVRecordAudioTypeBoth ? 1 : 2);
  if (systemAudioBox) systemAudioBox->setContentTintColor(ui::Color::whiteColor());
  refill(micphoneBox, onOff, sound == QVRecordAudioTypeMicrophone || sound == QVRecordAudioTypeBoth ? 1 : 2);

  if (captrueInputView) {
    const std::array<std::pair<long, const char*>, 3> captions = {
        {{10, "Main_CaptureCamera"}, {20, "Main_SystemAudio"}, {30, "Main_Micphone"}}};
    for (const auto& [tag, key] : captions)
      if (auto* label = dynamic_cast<ui::TextField*>(captrueInputView->viewWithTag(tag))) {
        label->setStringValue(localizedStringForKey(key));
        label->setFont(font);
      }
  }

  const std::array<std::pair<QVButton*, const char*>, 6> tips = {{{timeSetsBtn, "timeSetsBtn.toolTip"},
                                                                   {splitSetsBtn, "splitSetsBtn.toolTip"},
                                                                   {screenShortBtn, "screenShortBtn.toolTip"},
                                                                   {setsBtn, "setsBtn.toolTip"},
                                                                   {pencilBtn, "doodletoolBtn.toolTip"},
                                                                   {fileListBtn, "fileListBtn.toolTip"}}};
  for (const auto& [button, key] : tips)
    if (button) button->setToolTip(localizedStringForKey(key));

  setCaption(selectFramTitleBoxLabel, frameItemBox);
  setCaption(selectFpsTitleBoxLabel, fpstemBox);
  setCaption(selectCaptrueTitleBoxLabel, captrueItemBox);
  setCaption(selectAudioTitleBoxLabel, audioItemBox);
  setCaption(onlyAudio_AudioTypeTitle, onlyAudio_AudioTypePopBtn);
}
