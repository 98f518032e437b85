// The main window's pop-ups: the index rule and the fill, the start-options menu in its idle and recording
// forms, and the icon buttons that open the pop-ups' menus.
#include "engine/EncodeManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "state/AppDelegate.h"
#include "state/LanguageManager.h"
#include "state/MainWindowLook.h"

using namespace ui;

namespace {

std::vector<std::string> localized(std::initializer_list<const char*> keys) {
  std::vector<std::string> out;
  for (const char* k : keys) out.push_back(LanguageManager::localizedStringForKey(k));
  return out;
}

std::vector<std::string> soundSources() {
  return localized({"Main_Audio_System", "Main_Audio_Micphone", "Main_Audio_System&Micphone", "Main_Audio_None"});
}

void setCaption(TextField* caption, const PopUpButton* popUp) {
  if (caption && popUp) caption->setStringValue(popUp->shownTitle());
}

// Pops the pop-up's menu up over it, its selected item at the pop-up's origin.
void popUpMenuOf(PopUpButton* p) {
  if (p && p->menu()) p->menu()->popUpMenuPositioningItem(p->selectedItem(), ui::Point{0, 0}, p);
}

}  // namespace

void AppDelegate::fillPopUp(PopUpButton* popUp, const std::vector<std::string>& titles, long selected) {
  if (!popUp) return;
  popUp->removeAllItems();
  popUp->addItemWithTitle("");
  popUp->addItemsWithTitles(titles);
  popUp->itemAtIndex(0)->setHidden(true);
  // A stored choice outside the list (a damaged or older settings file) falls back to the first choice: no
  // choice at all would leave the frame rate at 0 and the file without an extension.
  if (selected < 1 || selected > static_cast<long>(titles.size())) {
    foundation::consoleLog("Stored choice %ld is not in the list of %zu; the first one is chosen", selected - 1,
                           titles.size());
    selected = titles.empty() ? 0 : 1;
  }
  popUp->selectItemAtIndex(static_cast<int>(selected));
  popUp->setTitle(popUp->itemTitleAtIndex(static_cast<int>(selected)));
  MainWindowLook::stylePopUp(popUp);
}

void AppDelegate::fillMainWindowPopUps() {
  AppDelegate* shared = sharedInstance();
  QVRecordManager* recorder = shared->recordManager();
  fillPopUp(chooseViewItemBox,
            localized({"Main_Full_Screen", "Main_Custom_Area", "Main_App_Window", "Main_Camera", "Main_Audio_Only"}), 1);
  fillPopUp(frameItemBox, shared->frameTitles(), shared->framItemIndex + 1);
  setCaption(selectFramTitleBoxLabel, frameItemBox);
  fillPopUp(fpstemBox, shared->fpsTitles, shared->fpsItemIndex + 1);
  setCaption(selectFpsTitleBoxLabel, fpstemBox);
  fillPopUp(captrueItemBox, localized({"Main_On", "Main_Off"}), 2);
  setCaption(selectCaptrueTitleBoxLabel, captrueItemBox);
  fillPopUp(audioExtensionBox, shared->audioExtensions, shared->audioExtensionIndex + 1);
  const long source = static_cast<long>(recorder->recordAudioType) + 1;
  fillPopUp(onlyAudio_AudioTypePopBtn, soundSources(), source);
  setCaption(onlyAudio_AudioTypeTitle, onlyAudio_AudioTypePopBtn);
  fillPopUp(audioItemBox, soundSources(), source);
  setCaption(selectAudioTitleBoxLabel, audioItemBox);
}

void AppDelegate::fillCameraPanelPopUps() {
  const unsigned long type = sharedInstance()->recordManager()->recordAudioType;
  fillPopUp(systemAudioBox, localized({"Main_On", "Main_Off"}), type == 0 || type == 2 ? 1 : 2);
  fillPopUp(micphoneBox, localized({"Main_On", "Main_Off"}), type == 1 || type == 2 ? 1 : 2);
}

void AppDelegate::addStartSetsMenu() {
  if (!startSetsItemBox) return;
  Menu* menu = startSetsItemBox->menu();
  foundation::consoleLog("start menu %p with %d items", static_cast<void*>(menu), menu->numberOfItems());
  startSetsItemBox->removeAllItems();
  startSetsItemBox->addItemWithTitle("");
  for (const char* key : {"ID_MAINPOPMENU_RECORD", "ID_MAINPOPMENU_SNAPSHOT", "ID_MAINPOPMENU_COUNTDOWN",
                          "ID_MAINPOPMENU_AUTOSTOP"})
    startSetsItemBox->addItemWithTitle(LanguageManager::localizedStringForKey(key));
  startSetsItemBox->itemAtIndex(0)->setHidden(true);
  auto countdown = std::make_unique<Menu>("一级目录");
  for (const char* key : {"ID_MAINPOPMENU_RECORDTIME1", "ID_MAINPOPMENU_RECORDTIME2", "ID_MAINPOPMENU_RECORDTIME3"})
    countdown->addItemWithTitle(LanguageManager::localizedStringForKey(key),
                                [this](MenuItem& item) { countDownAction(&item); });
  startSetsItemBox->itemAtIndex(3)->setSubmenu(std::move(countdown));
  auto autoStop = std::make_unique<Menu>("一级目录");
  for (const char* key : {"ID_MAINPOPMENU_AUTOSTOP_1", "ID_MAINPOPMENU_AUTOSTOP_2"})
    autoStop->addItemWithTitle(LanguageManager::localizedStringForKey(key),
                               [this](MenuItem& item) { autoStopSetsAction(&item); });
  startSetsItemBox->itemAtIndex(4)->setSubmenu(std::move(autoStop));
}

void AppDelegate::addStopSetsMenu() {
  if (!startSetsItemBox) return;
  Menu* menu = startSetsItemBox->menu();
  foundation::consoleLog("stop menu %p with %d items", static_cast<void*>(menu), menu->numberOfItems());
  startSetsItemBox->removeAllItems();
  startSetsItemBox->addItemWithTitle("");
  for (int n = 0; n <= 4; ++n)
    startSetsItemBox->addItemWithTitle(LanguageManager::localizedStringForKey("ID_MENU_STOPRECORD_" + std::to_string(n)));
  startSetsItemBox->itemAtIndex(0)->setHidden(true);
}

EncodeManager* AppDelegate::encodeManager() { return sharedInstance()->recordManager()->encodeManager(); }

namespace {
bool encoderWorking(AppDelegate& d) {
  EncodeManager* e = d.encodeManager();
  return e && e->isWorking;
}
}  // namespace

void AppDelegate::startSetsItemAction(Control*) {
  if (encoderWorking(*this))
    addStopSetsMenu();
  else
    addStartSetsMenu();
  popUpMenuOf(startSetsItemBox);
}

void AppDelegate::frameImAction(Control*) {
  if (!encoderWorking(*this)) popUpMenuOf(frameItemBox);
}

void AppDelegate::FpsImAction(Control*) {
  if (!encoderWorking(*this)) popUpMenuOf(fpstemBox);
}

void AppDelegate::CameraImAction(Control*) { popUpMenuOf(captrueItemBox); }

void AppDelegate::AudioExImAction(Control*) {
  if (encoderWorking(*this)) return;
  popUpMenuOf(sharedInstance()->recordManager()->recordVideoType == 4 ? onlyAudio_AudioTypePopBtn : audioItemBox);
}
