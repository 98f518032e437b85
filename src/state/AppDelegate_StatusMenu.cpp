// The tray item and its menu of five recording commands, and the free disk space shown beside the recording
// size.
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/QVRecordManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/View.h"
#include "state/AppDelegate.h"
#include "state/LanguageManager.h"

namespace {

struct StatusCommand {
  const char* titleKey;
  const char* hotKeyText;
  void (AppDelegate::*action)(ui::Control*);
};

// Menu order.
constexpr std::array<StatusCommand, 5> kCommands = {{
    {"Menu_Edit_Start", "EventStartOrStopChar", &AppDelegate::recordScreenClicked},
    {"Menu_Edit_Pause", "EventResumeOrPauseChar", &AppDelegate::pauseOrResumeAction},
    {"Menu_Edit_Captrue", "EventOnOrOffCaptrueChar", &AppDelegate::OnorOffCaptrueCamera},
    {"Menu_Edit_ScreenShort", "EventScreenshotChar", &AppDelegate::screenshort},
    {"Menu_Edit_DooleTool", "EventShowDrawToolChar", &AppDelegate::showDoodleToolAction},
}};

// The menu's actions have no target: they reach the application's delegate (the main-window instance).
AppDelegate* applicationDelegate() {
  if (ui::Application* app = ui::Application::shared())
    if (auto* d = dynamic_cast<AppDelegate*>(app->delegate())) return d;
  return AppDelegate::sharedInstance();
}

ui::MenuItem::Action commandAction(size_t index) {
  return [index](ui::MenuItem&) { (applicationDelegate()->*kCommands[index].action)(nullptr); };
}

}  // namespace

void AppDelegate::addStatusItem() {
  statusItemOwner_ = ui::StatusBar::systemStatusBar().statusItemWithLength(ui::SquareStatusItemLength);
  ui::StatusItem* item = statusItemOwner_.get();
  item->highlightMode = true;
  item->setImage(ui::Image::imageNamed("icon_18"));
  item->setToolTip(LanguageManager::localizedStringForKey("Meun_App"));
  item->setAction([this](ui::StatusItem&) { statusOnClick(); });

  auto menu = std::make_unique<ui::Menu>("Menu_State");
  menu->removeAllItems();
  const foundation::UserDefaults& d = foundation::UserDefaults::standard();
  for (size_t i = 0; i < kCommands.size(); ++i) {
    // The key as the stored text names it, with the modifiers its signs name (shown as "Ctrl+1").
    const ui::HotKeyText hotKey = ui::parseHotKeyText(d.stringForKey(kCommands[i].hotKeyText));
    std::string key = hotKey.key;
    if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    ui::MenuItem* entry =
        menu->addItemWithTitle(LanguageManager::localizedStringForKey(kCommands[i].titleKey), commandAction(i), key);
    entry->setKeyEquivalentModifierMask(hotKey.modifierFlags);
  }
  // Every item starts disabled: an item without an action is shown disabled.
  for (ui::MenuItem* entry : menu->items()) entry->setAction({});
  item->setMenu(std::move(menu));
  statusItem = item;
  sharedInstance()->statusItem = item;
}

void AppDelegate::refreshStateMenuItem() {
  if (!dispatch::main().isCurrent()) {
    dispatch::main().async([this] { refreshStateMenuItem(); });
    return;
  }
  AppDelegate* shared = sharedInstance();
  ui::StatusItem* item = shared->statusItem ? shared->statusItem : statusItem;
  if (!item || !item->menu()) return;
  ui::Menu* menu = item->menu();
  const bool panelShown = shared->infoView && !shared->infoView->isHidden();
  const bool open = shared->recordManager()->status != QVRecordStatusStopped;
  for (int i = 0; i < menu->numberOfItems(); ++i) {
    ui::MenuItem* entry = menu->itemAtIndex(i);
    if (!panelShown) {
      entry->setAction({});
      continue;
    }
    if (i >= static_cast<int>(kCommands.size())) continue;
    if (i == 1 && !open) {
      entry->setAction({});
      continue;
    }
    entry->setAction(commandAction(static_cast<size_t>(i)));
  }
}

void AppDelegate::generateMemoryInfo() {
  AppDelegate* shared = sharedInstance();
  // A caches folder not made yet lies on the volume of its nearest existing parent.
  std::filesystem::path path = foundation::paths::cacheHome();
  std::error_code ec;
  std::filesystem::space_info space{};
  for (;;) {
    space = std::filesystem::space(path, ec);
    if (!ec || !path.has_parent_path() || path == path.parent_path()) break;
    path = path.parent_path();
  }
  if (ec) {
    foundation::consoleLog("free disk space: cannot read the volume of %s (%s)", foundation::paths::cacheHome().c_str(),
                           ec.message().c_str());
    shared->freeSpace = 0;
    shared->totalSpace = 0;
    return;
  }
  shared->freeSpace = static_cast<double>(space.available) / 1e9;
  shared->totalSpace = static_cast<double>(space.capacity);
}

std::string AppDelegate::freeSpaceText(double f) {
  // Decimal units throughout: f counts 10^9 bytes, so one GB is 1000 MB.
  char text[64];
  if (f > 1.0)
    std::snprintf(text, sizeof text, "%.2f G", f);
  else
    std::snprintf(text, sizeof text, "%.2f MB", f * 1000);
  return text;
}

std::string AppDelegate::systemFreeSpace() { return freeSpaceText(sharedInstance()->freeSpace); }

void AppDelegate::statusOnClick() { foundation::consoleLog("statusOnClick ----- "); }
