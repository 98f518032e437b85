// The global hot keys and the click monitor: one global and one local monitor of key-down and left-mouse-down
// events. A left click arms the recorder's click ring; a key press that matches a stored hot key (its key code
// and the modifiers its display text names) runs that hot key's action.
#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "engine/QVRecordManager.h"
#include "kit/QVButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "state/AppDelegate.h"

namespace {

// The order in which a key press is matched.
constexpr std::array<const char*, 5> kHotKeys = {"EventStartOrStop", "EventShowDrawTool", "EventOnOrOffCaptrue",
                                                 "EventResumeOrPause", "EventScreenshot"};

bool isOpenStatus(unsigned long status) {
  return status == QVRecordStatusRecording || status == QVRecordStatusPaused || status == QVRecordStatusResumed;
}

// Whether this key press was handled already: the global and the local monitor may both see one press (the
// focus moving at that moment, the keyboard with a pop-up); its server time stamp and key code name it.
bool handledBefore(const ui::Event& e) {
  if (!e.serverTime) return false;
  static std::deque<std::pair<uint32_t, uint32_t>> handled;
  const std::pair<uint32_t, uint32_t> press{e.serverTime, e.nativeKeyCode};
  if (std::find(handled.begin(), handled.end(), press) != handled.end()) return true;
  handled.push_back(press);
  if (handled.size() > 32) handled.pop_front();
  return false;
}

}  // namespace

std::string AppDelegate::matchingHotKey(const ui::Event& e) {
  const foundation::UserDefaults& d = foundation::UserDefaults::standard();
  // Read at every press: a hot key changed in the settings window acts at the next one.
  for (const char* key : kHotKeys) {
    const std::string textKey = std::string(key) + "Char";
    // An entry missing from the store matches nothing (read as 0 it would match the key of code 0).
    if (!d.hasKey(key) || !d.hasKey(textKey)) continue;
    if (static_cast<int32_t>(d.integerForKey(key)) != static_cast<int32_t>(e.keyCode)) continue;
    const ui::HotKeyText text = ui::parseHotKeyText(d.stringForKey(textKey));
    if (text.key.empty() || !ui::hotKeyModifiersMatch(text.modifierFlags, e.modifierFlags)) continue;
    return key;
  }
  return "";
}

void AppDelegate::eventMonitorHandler(const ui::Event& e) {
  AppDelegate* shared = sharedInstance();
  // Queued work does nothing once its object is gone.
  const std::weak_ptr<int> sharedAlive = shared->alive_;
  const std::weak_ptr<int> alive = alive_;
  auto later = [alive](std::function<void()> fn) {
    dispatch::main().async([alive, fn = std::move(fn)] {
      if (alive.lock()) fn();
    });
  };
  if (e.type == ui::EventType::LeftMouseDown) {
    dispatch::main().async([shared, sharedAlive] {
      if (!sharedAlive.lock()) return;
      auto t = shared->recordManager()->timing.lock();
      t->click.isCursorClick = true;
      t->click.cursorEffectWidth = 30;
    });
    return;
  }
  if (e.type != ui::EventType::KeyDown) return;
  if (!shared->isCanKeyEvent || shared->isResetEventMonitor) return;
  // A held key acts once: its repeats are no new presses.
  if (e.isARepeat) return;
  const std::string hotKey = matchingHotKey(e);
  if (hotKey.empty() || handledBefore(e)) return;
  // A window opened from the keyboard comes with no menu of ours left over it (without a compositing manager the
  // overlay would show it in its picture of the desktop): the menu closes first, and the window opens once what
  // lay under the menu had a moment to repaint.
  const bool opensWindow = hotKey == "EventStartOrStop" || hotKey == "EventShowDrawTool" || hotKey == "EventOnOrOffCaptrue";
  if (opensWindow && ui::Menu::closeOpenMenus()) {
    dispatch::after(0.15, [alive, this, hotKey] {
      if (!alive.lock()) return;
      if (hotKey == "EventStartOrStop") recordScreenClicked(recordBtn);
      else if (hotKey == "EventShowDrawTool") showDoodleToolAction(nullptr);
      else OnorOffCaptrueCamera(nullptr);
    });
    return;
  }
  if (hotKey == "EventStartOrStop") {
    recordScreenClicked(recordBtn);
  } else if (hotKey == "EventShowDrawTool") {
    later([this] { showDoodleToolAction(nullptr); });
  } else if (hotKey == "EventOnOrOffCaptrue") {
    later([this] { OnorOffCaptrueCamera(nullptr); });
  } else if (hotKey == "EventResumeOrPause") {
    later([this] {
      if (isOpenStatus(sharedInstance()->recordManager()->status)) pauseOrResumeAction(pauseOrReume);
    });
  } else if (hotKey == "EventScreenshot") {
    // No shutter sound, unlike the menus' screenshot.
    later([this] { saveImage(getmainDesktopImage()); });
  }
}
