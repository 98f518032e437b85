// The application's main menu and its dispatcher. Each item's identifier is the key of its text; the
// dispatcher tells the commands apart by the item's tag.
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

AppDelegate* applicationDelegate() {
  if (ui::Application* app = ui::Application::shared())
    if (auto* d = dynamic_cast<AppDelegate*>(app->delegate())) return d;
  return AppDelegate::sharedInstance();
}

ui::MenuItem* addItem(ui::Menu& menu, const std::string& identifier, long tag, ui::MenuItem::Action action) {
  ui::MenuItem* item = menu.addItemWithTitle(LanguageManager::localizedStringForKey(identifier), std::move(action));
  item->setIdentifier(identifier);
  item->setTag(tag);
  return item;
}

ui::MenuItem::Action dispatcher() {
  return [](ui::MenuItem& sender) { applicationDelegate()->showHelp(&sender); };
}

std::unique_ptr<ui::Menu> submenuFor(ui::MenuItem* item) {
  auto sub = std::make_unique<ui::Menu>(item->title());
  return sub;
}

}  // namespace

std::unique_ptr<ui::Menu> AppDelegate::makeMainMenu() {
  auto mainMenu = std::make_unique<ui::Menu>("");

  ui::MenuItem* app = addItem(*mainMenu, "Meun_App", 0, {});
  auto appMenu = submenuFor(app);
  ui::MenuItem* language = addItem(*appMenu, "Menu_Language", 0, {});
  auto languageMenu = submenuFor(language);
  addItem(*languageMenu, "Menu_Language_English", kTagEnglish, dispatcher());
  addItem(*languageMenu, "Menu_Language_SimplifiedChinese", kTagSimplifiedChinese, dispatcher());
  language->setSubmenu(std::move(languageMenu));
  appMenu->addItem(ui::MenuItem::separatorItem());
  addItem(*appMenu, "Menu_Quit", 0, [](ui::MenuItem&) {
    if (ui::Application* a = ui::Application::shared()) a->terminate();
  });
  app->setSubmenu(std::move(appMenu));

  ui::MenuItem* record = addItem(*mainMenu, "Menu_Record", 0, {});
  auto recordMenu = submenuFor(record);
  addItem(*recordMenu, "Menu_Record_Start", kTagRecord, dispatcher());
  addItem(*recordMenu, "Menu_Record_Pause", kTagPause, dispatcher());
  addItem(*recordMenu, "Menu_Record_ScreenShort", kTagScreenshot, dispatcher());
  addItem(*recordMenu, "Menu_Record_Captrue", kTagCamera, dispatcher());
  record->setSubmenu(std::move(recordMenu));

  ui::MenuItem* help = addItem(*mainMenu, "Menu_Help", 0, {});
  auto helpMenu = submenuFor(help);
  addItem(*helpMenu, "Menu_Help_Page", kTagHelp, dispatcher());
  help->setSubmenu(std::move(helpMenu));
  return mainMenu;
}

void AppDelegate::installMainMenu() {
  std::unique_ptr<ui::Menu> menu = makeMainMenu();
  mainMenu = menu.get();
  if (ui::Application* app = ui::Application::shared())
    app->setMainMenu(std::move(menu));
  else
    mainMenuOwner_ = std::move(menu);
}

void AppDelegate::showHelp(const ui::MenuItem* sender) { showHelp(sender ? sender->tag() : 0); }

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
