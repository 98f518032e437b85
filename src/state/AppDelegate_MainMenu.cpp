// The main menu's dispatcher: it tells the commands apart by the item's tag.
#include "engine/QVRecordManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Workspace.h"
#include "state/AppDelegate.h"
#include "state/LanguageManager.h"

namespace {

enum MainMenuTag : long {
  kTagHelp = 100,
  kTagEnglish = 201,
  kTagSimplifiedChinese = 202,
  kTagRecord = 401,
  kTagPause = 402,
  kTagScreenshot = 403,
  kTagCamera = 404,
};

}  // namespace

void AppDelegate::showHelp(ui::MenuItem* sender) { showHelp(sender ? sender->tag() : 0); }

void AppDelegate::showHelp(long tag) {
  switch (tag) {
    case kTagHelp: {
      const std::string url = LanguageManager::localizedStringForKey("HelpUrl");
      // The workspace refuses text that is not an address; nothing is reported then.
      ui::Workspace::sharedWorkspace().openURL(url);
      break;
    }
    case kTagEnglish:
      setLange(0);
      break;
    case kTagSimplifiedChinese:
      setLange(1);
      break;
    case kTagRecord:
      recordScreenClicked(nullptr);
      break;
    case kTagPause: {
      const unsigned long status = sharedInstance()->recordManager()->status;
      if (status == QVRecordStatusRecording || status == QVRecordStatusPaused || status == QVRecordStatusResumed)
        pauseOrResumeAction(nullptr);
      break;
    }
    case kTagScreenshot:
      screenshort(nullptr);
      break;
    case kTagCamera:
      OnorOffCaptrueCamera(nullptr);
      break;
    default:
      break;
  }
}
