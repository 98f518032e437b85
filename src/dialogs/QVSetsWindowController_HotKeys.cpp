// Hot-key capture: a click on a row makes it wait; a key pressed with Ctrl, Alt or Super held is stored as the
// row's key code and display text ("⌘ 1", shown as "Ctrl+1"). The application reads both at every key press,
// so a new hot key acts as soon as the hot keys are on again.
#include <array>
#include <cctype>

#include "dialogs/QVSetsWindowController.h"
#include "kit/QVButton.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/KeyCodes.h"
#include "state/AppDelegate.h"
#include "state/LanguageManager.h"

namespace dialogs {

using foundation::UserDefaults;
using LanguageManager::localizedStringForKey;

namespace {

struct HotKeyAction {
  long tag;
  const char* key;
  const char* title;  // the action's name in messages
};
constexpr std::array<HotKeyAction, 5> kActions = {{{100, "EventStartOrStop", "Menu_Edit_Start"},
                                                   {200, "EventResumeOrPause", "Menu_Edit_Pause"},
                                                   {300, "EventOnOrOffCaptrue", "Menu_Edit_Captrue"},
                                                   {400, "EventScreenshot", "Menu_Edit_ScreenShort"},
                                                   {0, "EventShowDrawTool", "Menu_Edit_DooleTool"}}};

constexpr uint64_t kHotKeyModifiers = ui::ModifierFlag::Command | ui::ModifierFlag::Control |
                                      ui::ModifierFlag::Option | ui::ModifierFlag::Shift;

// The signs of the modifiers held, as the hot-key matcher reads them; empty unless Ctrl, Super or Alt is held
// (Shift alone makes no hot key).
std::string prefixForFlags(uint64_t flags) {
  using namespace ui::ModifierFlag;
  if (!(flags & (Command | Control | Option))) return "";
  std::string signs;
  if (flags & Command) signs += "⌘";
  if (flags & Control) signs += "⌃";
  if (flags & Option) signs += "⌥";
  if (flags & Shift) signs += "⇧";
  return signs + " ";
}

bool isModifierKey(uint16_t code) { return code >= ui::KeyCode::RightCommand && code <= 0x3F; }

// The key's own name: its unshifted character upper-cased, or F1 to F12; empty for keys that name nothing.
std::string keyText(const ui::Event& e) {
  const uint32_t sym = ui::keysymFromKeyCode(e.keyCode);
  if (sym > 0x20 && sym < 0x7f) return std::string(1, static_cast<char>(std::toupper(static_cast<int>(sym))));
  if (sym >= 0xffbe && sym <= 0xffc9) return "F" + std::to_string(sym - 0xffbe + 1);
  return "";
}

std::string replacePlaceholders(std::string text, const std::vector<std::string>& values) {
  for (const std::string& v : values) {
    const size_t at = text.find("%@");
    if (at == std::string::npos) break;
    text.replace(at, 2, v);
  }
  return text;
}

}  // namespace

void QVSetsWindowController::fillHotKeyRows() {
  const UserDefaults& d = UserDefaults::standard();
  const std::pair<ui::Button*, const char*> rows[] = {{startstopEventBtn, "EventStartOrStopChar"},
                                                      {resumepauseEventBtn, "EventResumeOrPauseChar"},
                                                      {onoffCaptrueEventBtn, "EventOnOrOffCaptrueChar"},
                                                      {screenshotEventBtn, "EventScreenshotChar"}};
  for (const auto& [b, key] : rows) {
    b->setTitle(ui::hotKeyDisplayText(d.stringForKey(key)));
    if (auto* q = dynamic_cast<QVButton*>(b)) q->setTextColor(ui::Color::rgb255(31, 31, 40));
  }
  initMonitor();
}

void QVSetsWindowController::removeMonitors() {
  for (uint64_t* token : {&eventMonitorDown, &eventMonitorUp, &eventMonitorChange}) {
    if (*token) ui::EventMonitor::removeMonitor(*token);
    *token = 0;
  }
}

void QVSetsWindowController::initMonitor() {
  removeMonitors();
  eventMonitorChange = ui::EventMonitor::addLocalMonitorForEventsMatchingMask(
      ui::EventMaskBit::FlagsChanged, [this](const ui::Event& e) {
        flagsChanged(e);
        return &e;
      });
  eventMonitorUp = ui::EventMonitor::addLocalMonitorForEventsMatchingMask(ui::EventMaskBit::KeyUp, [this](const ui::Event& e) {
    keyUpMonitor(e);
    return &e;
  });
  eventMonitorDown = ui::EventMonitor::addLocalMonitorForEventsMatchingMask(ui::EventMaskBit::KeyDown, [this](const ui::Event& e) {
    keyDownMonitor(e);
    return &e;
  });
  // Opened again: the split controls show what the store and the encoder wrapper hold now (the auto-split
  // dialog or a once-only split may have changed them since).
  if (isWindowLoaded()) reloadSplitControls();
}

void QVSetsWindowController::resetEventAction(ui::Control& sender) {
  AppDelegate::sharedInstance()->isResetEventMonitor = true;
  const long t = sender.tag();
  if (t > 99) {
    eventResetTag = t;
    selectEventBtn = dynamic_cast<ui::Button*>(sender.superview()->viewWithTag(t / 10));
  } else {
    eventResetTag = t * 10;
    selectEventBtn = dynamic_cast<ui::Button*>(&sender);
  }
  hotKeyMessageLabel->setStringValue("");
  if (selectEventBtn) selectEventBtn->setTitle(localizedStringForKey("Set_selectEventBtn"));
}

void QVSetsWindowController::flagsChanged(const ui::Event& e) {
  // The prefix follows the modifiers the event shows held, never the key that changed.
  firstKey = prefixForFlags(e.modifierFlags);
  hasFirstKey = !firstKey.empty();
  foundation::consoleLog("hot-key prefix: %s", firstKey.c_str());
}

void QVSetsWindowController::keyUpMonitor(const ui::Event& e) {
  if (isModifierKey(e.keyCode)) return;
  firstKey.clear();
  hasFirstKey = false;
  lastKey.clear();
}

void QVSetsWindowController::keyDownMonitor(const ui::Event& e) {
  // Modifier keys arrive as key presses here: they only change what is held.
  if (isModifierKey(e.keyCode)) {
    flagsChanged(e);
    return;
  }
  if (e.isARepeat) return;
  const uint16_t code = e.keyCode;
  lastKey = keyText(e);
  firstKey = prefixForFlags(e.modifierFlags);
  hasFirstKey = !firstKey.empty();
  const std::string text = firstKey + lastKey;
  foundation::consoleLog("%s:%d", lastKey.c_str(), code);
  AppDelegate* s = AppDelegate::sharedInstance();
  if (!s->isResetEventMonitor || !selectEventBtn) return;
  const HotKeyAction* own = nullptr;
  for (const HotKeyAction& a : kActions)
    if (a.tag != 0 && a.tag == eventResetTag) own = &a;
  if (!own) return;
  if (code == ui::KeyCode::Unknown || lastKey.empty()) {
    hotKeyMessageLabel->setStringValue(localizedStringForKey("Set_HotKey_NoKey"));
    return;
  }
  if (!hasFirstKey) {
    // A key alone would act in every program the user types in.
    hotKeyMessageLabel->setStringValue(localizedStringForKey("Set_HotKey_NeedModifier"));
    return;
  }
  const UserDefaults& d = UserDefaults::standard();
  const uint64_t mods = ui::parseHotKeyText(text).modifierFlags & kHotKeyModifiers;
  for (const HotKeyAction& other : kActions) {
    if (&other == own || !d.hasKey(other.key)) continue;
    if (static_cast<uint16_t>(d.integerForKey(other.key)) != code) continue;
    const std::string otherText = d.stringForKey(std::string(other.key) + "Char");
    if ((ui::parseHotKeyText(otherText).modifierFlags & kHotKeyModifiers) != mods) continue;
    hotKeyMessageLabel->setStringValue(replacePlaceholders(localizedStringForKey("Set_HotKey_Taken"),
                                                           {ui::hotKeyDisplayText(text), localizedStringForKey(other.title)}));
    return;
  }
  hotKeyMessageLabel->setStringValue("");
  selectEventBtn->setTitle(ui::hotKeyDisplayText(text));
  UserDefaults& store = UserDefaults::standard();
  store.setInteger(code, own->key);
  store.setString(text, std::string(own->key) + "Char");
}

}  // namespace dialogs
