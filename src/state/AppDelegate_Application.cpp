// Application events of the main-window instance: launch finished, reopen, the dock menu, showing and hiding
// the main window.
#include <cstdio>

#include "platform/foundation/Log.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/windowserver/WindowServer.h"
#include "state/AppDelegate.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"
#include "state/TZLog.h"

namespace {
// Laptop panels: the outputs a built-in display is attached to.
bool isBuiltInOutput(const std::string& name) {
  return name.rfind("eDP", 0) == 0 || name.rfind("LVDS", 0) == 0 || name.rfind("DSI", 0) == 0;
}
}  // namespace

void AppDelegate::applicationDidFinishLaunching(ui::Application&) {
  TZLOG_TRACE();
  int i = 0;
  for (const auto& s : windowserver::screens())
    foundation::consoleLog("Screen number %i is%s builtin", i++, isBuiltInOutput(s.name) ? "YES" : " not");
  if (window_) {
    if (auto main = ui::Screen::mainScreen()) {
      const ui::Rect screen = main->frame();
      const ui::Rect frame = window_->frame();
      window_->setFrameOrigin({(screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2});
    }
    window_->makeKeyAndOrderFront();
  }
  changeLanguage();
  addStatusItem();
  recoverUnfinishedRun();
}

void AppDelegate::applicationWillTerminate(ui::Application& app) {
  // Without a display the recording is still finished and listed and the devices given back; the layer ends
  // the process.
  if (app.isDisplayLost()) {
    quitSequence();
    return;
  }
  applicationWillTerminate();
}

bool AppDelegate::applicationShouldHandleReopen(ui::Application&, bool) {
  ui::Window* main = sharedInstance()->homeMainWindow;
  if (!main || main->alphaValue() == 1.0) return false;
  sharedInstance()->showHomeMainWindow();
  return true;
}

void AppDelegate::showHomeMainWindow() {
  ui::Window* main = homeMainWindow;
  if (!main) return;
  if (main->alphaValue() != 1.0) {
    main->setAlphaValue(1.0);
    main->setIgnoresMouseEvents(false);
  } else {
    main->setAlphaValue(0.0);
    main->setIgnoresMouseEvents(true);
  }
}

std::unique_ptr<ui::Menu> AppDelegate::applicationDockMenu() {
  auto menu = std::make_unique<ui::Menu>("");
  menu->autoenablesItems = false;
  ui::Window* main = sharedInstance()->homeMainWindow;
  const bool shown = main && main->alphaValue() == 1.0;
  menu->addItemWithTitle(LanguageManager::localizedStringForKey(shown ? "hideMain" : "showMain"),
                         [](ui::MenuItem&) { AppDelegate::sharedInstance()->showHomeMainWindow(); }, "");
  return menu;
}
