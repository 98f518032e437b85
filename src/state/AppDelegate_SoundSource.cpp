// The sound-source choice: the pop-ups of the recording and sound-only panels, and the camera panel's
// system-sound and microphone switches. A choice switches the default devices, restarts or stops the sound
// capture and is stored under "RecordAudioType".
#include <algorithm>
#include <cctype>

#include "engine/SonyxDevice.h"
#include "kit/LevelViews.h"
#include "kit/QVButton.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "state/AppDelegate.h"
#include "state/LanguageManager.h"
#include "state/QVAlertBlocks.h"

namespace {

bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void storeAudioType(unsigned long value) {
  foundation::UserDefaults::standard().setInteger(static_cast<int64_t>(value), "RecordAudioType");
}

}  // namespace

bool AppDelegate::soundSourceHasMicrophone(const std::vector<SonyxDevice>& inputDevices) {
  for (const auto& d : inputDevices)
    if (QVRecordManager::isFirstPassMicrophone(d.name)) return true;
  for (const auto& d : inputDevices) {
    std::string lower = d.name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (endsWith(d.name, "Microphone") || endsWith(d.name, "麦克风") || lower.rfind("macbook", 0) == 0 ||
        endsWith(d.name, "咪高風"))
      return true;
  }
  return false;
}

void AppDelegate::audioChangeAction(ui::PopUpButton* popUp) {
  if (!popUp) return;
  ui::PopUpButton& sender = *popUp;
  AppDelegate* s = sharedInstance();
  AppDelegate* c = controls();
  QVRecordManager* recorder = s->recordManager();
  const int i = sender.indexOfSelectedItem() - 1;

  if (s->inputDevices.size() != SonyxDevice::inputDevices().size()) recorder->prepareDevice();
  s->inputDevices = SonyxDevice::inputDevices();
  s->outputDevices = SonyxDevice::outputDevices();

  unsigned long value = QVRecordAudioTypeNone;
  if (i == 0) {
    value = QVRecordAudioTypeSystem;
  } else if (i == 1 || i == 2) {
    if (!soundSourceHasMicrophone(s->inputDevices)) {
      QVAlertBlocks::showModleMessage(LanguageManager::localizedStringForKey("Alert_Mic_Message"));
      return;
    }
    value = i == 2 ? QVRecordAudioTypeBoth : QVRecordAudioTypeMicrophone;
  }
  recorder->recordAudioType = value;

  if (value == QVRecordAudioTypeNone) {
    if (c->audioIm) c->audioIm->setImage(ui::Image::imageNamed("btnNotRecordAudio_Normal"));
    recorder->captrueAudioInputEnable(false);
    if (s->progressView) s->progressView->setProgress(0);
  } else {
    recorder->stopCapture();
    recorder->switchRecordType(value);
    if (c->audioIm) c->audioIm->setImage(ui::Image::imageNamed("btnMainRec_Audio_Normal"));
    recorder->captrueAudioInputEnable(true);
  }

  const int index = sender.indexOfSelectedItem();
  const std::string title = sender.titleOfSelectedItem();
  for (ui::PopUpButton* box : {c->audioItemBox, c->onlyAudio_AudioTypePopBtn}) {
    if (!box) continue;
    box->selectItemAtIndex(index);
    box->setTitle(title);
  }
  for (ui::TextField* label : {c->selectAudioTitleBoxLabel, c->onlyAudio_AudioTypeTitle})
    if (label) label->setStringValue(title);
  storeAudioType(recorder->recordAudioType);
}

namespace {

// The camera panel's pair: entry 1 is On, entry 2 Off.
unsigned long valueOfSwitches(const ui::PopUpButton* system, const ui::PopUpButton* microphone) {
  const int sys = system ? system->indexOfSelectedItem() : 0;
  const int mic = microphone ? microphone->indexOfSelectedItem() : 0;
  if (sys == 1 && mic == 2) return QVRecordAudioTypeSystem;
  if (sys == 2 && mic == 1) return QVRecordAudioTypeMicrophone;
  if (sys == 1 && mic == 1) return QVRecordAudioTypeBoth;
  return QVRecordAudioTypeNone;
}

}  // namespace

void AppDelegate::systemAudioBoxChange(ui::PopUpButton* sender) {
  if (sender) sender->setTitle(sender->titleOfSelectedItem());
  AppDelegate* c = controls();
  QVRecordManager* recorder = sharedInstance()->recordManager();
  const unsigned long value = valueOfSwitches(c->systemAudioBox, c->micphoneBox);
  recorder->recordAudioType = value;
  recorder->switchRecordType(value);
  recorder->captrueAudioInputEnable(value != QVRecordAudioTypeNone);
  storeAudioType(value);
}

void AppDelegate::micphoneBoxChange(ui::PopUpButton* sender) { systemAudioBoxChange(sender); }
