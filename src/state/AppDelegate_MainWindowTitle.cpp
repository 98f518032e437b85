// The main window's own title strip and the application's main menu it opens.
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TitleBar.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"
#include "state/MainWindowLook.h"

using namespace ui;

namespace {

// An item whose identifier is its text key; the text follows the language (relabelled by that key).
MenuItem* addItem(Menu& menu, const std::string& key, MenuItem::Action action, long tag = 0,
                  const std::string& keyEquivalent = "") {
  MenuItem* item = menu.addItemWithTitle(LanguageManager::localizedStringForKey(key), std::move(action), keyEquivalent);
  item->setIdentifier(key);
  item->setTag(tag);
  return item;
}

Menu* addSubmenu(Menu& menu, const std::string& key) {
  MenuItem* item = addItem(menu, key, {});
  item->setSubmenu(std::make_unique<Menu>(LanguageManager::localizedStringForKey(key)));
  return item->submenu();
}

}  // namespace

void AppDelegate::buildMainMenu() {
  auto menu = std::make_unique<Menu>("");
  auto tagged = [this](MenuItem& item) { showHelp(&item); };
  Menu* app = addSubmenu(*menu, "Meun_App");
  addItem(*app, "Menu_Help", tagged, 100);
  addItem(*app, "Menu_Settings", [this](MenuItem&) { settingAction(nullptr); }, 0, ",");
  app->addItem(MenuItem::separatorItem());
  addItem(*app, "Menu_Quit", [](MenuItem&) {
    if (Application* a = Application::shared()) a->terminate();
  }, 0, "q");
  Menu* recording = addSubmenu(*menu, "Menu_Edit");
  addItem(*recording, "Menu_Edit_Start", tagged, 401);
  addItem(*recording, "Menu_Edit_Pause", tagged, 402);
  addItem(*recording, "Menu_Edit_ScreenShort", tagged, 403);
  addItem(*recording, "Menu_Edit_Captrue", tagged, 404);
  addItem(*recording, "Menu_Edit_DooleTool", [this](MenuItem&) { showDoodleToolAction(nullptr); });
  Menu* language = addSubmenu(*menu, "Menu_Language");
  addItem(*language, "Menu_Language_English", tagged, 201);
  addItem(*language, "Menu_Language_Chinese", tagged, 202);
  mainMenu = menu.get();
  if (Application* a = Application::shared()) a->setMainMenu(std::move(menu));
  else mainMenuStore_ = std::move(menu);
}

void AppDelegate::buildTitleBar() {
  if (!window_) return;
  const ui::Rect f = window_->frame();
  windTitleBg = std::make_unique<TitleBar>(ui::Rect(0, f.height() - 28, f.width(), 28));
  MainWindowLook::styleLayer(windTitleBg.get(), MainWindowLook::panelColour());
  windTitleContent = TextField::labelWithString(foundation::Bundle::main().bundleName());
  windTitleContent->setFrame(ui::Rect(0, 4, windTitleBg->frame().width(), 20));
  windTitleContent->setDrawsBackground(true);
  windTitleContent->setBackgroundColor(MainWindowLook::panelColour());
  windTitleContent->setTextColor(Color::whiteColor());
  windTitleContent->setAlignment(TextAlignment::Center);
  windTitleContent->setFont(Font::systemFontOfSize(14));
  windTitleContent->setEditable(false);
  windTitleContent->setBordered(false);
  window_->setMovableByWindowBackground(true);
  window_->setTitleVisibility(WindowTitleVisibility::Hidden);
  window_->setTitlebarAppearsTransparent(true);
  // Below the strip's buttons, which draw over the label's background.
  windTitleBg->addSubview(windTitleContent.get(), WindowOrderingMode::Below, nullptr);
  windTitleBg->setMenu(mainMenu);
  window_->contentView()->addSubview(windTitleBg.get(), WindowOrderingMode::Above, infoView);
}
