// The hot keys and the click monitor: which stored hot key a key press matches, the gates, the click ring.
#include "ControllerFixture.h"
#include "engine/QVRecordManager.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/KeyCodes.h"

using ui::ModifierFlag::Command;
using ui::ModifierFlag::Option;
using ui::ModifierFlag::Shift;

namespace {

ui::Event keyDown(uint16_t code, uint64_t modifiers) {
  ui::Event e;
  e.type = ui::EventType::KeyDown;
  e.keyCode = code;
  e.modifierFlags = modifiers;
  return e;
}

class HotKeysTest : public ControllerTest {};

}  // namespace

TEST_F(HotKeysTest, KeyPressesMatchCodeAndTheModifiersTheTextNames) {
  struct Case {
    uint16_t code;
    uint64_t modifiers;
    const char* expected;
  } cases[] = {
      {18, Command, "EventStartOrStop"},
      {19, Command, "EventResumeOrPause"},
      {20, Command, "EventOnOrOffCaptrue"},
      {21, Command, "EventScreenshot"},
      {23, Command, "EventShowDrawTool"},
      {18, Command | ui::ModifierFlag::CapsLock, "EventStartOrStop"},
      {18, 0, ""},  // the bare key is no hot key
      {18, Command | Shift, ""},
      {18, Option, ""},
      {22, Command, ""},  // "6"
      {0, Command, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AppDelegate::matchingHotKey(keyDown(c.code, c.modifiers)), c.expected)
        << "code " << c.code << " modifiers " << std::hex << c.modifiers;
}

TEST_F(HotKeysTest, StoreIsReadAtEveryPressInTableOrderAndMissingEntriesMatchNothing) {
  // A key changed in the settings window acts at the next press.
  store().setInteger(ui::KeyCode::ANSI_A, "EventStartOrStop");
  store().setString("⌥⇧ A", "EventStartOrStopChar");
  EXPECT_EQ(AppDelegate::matchingHotKey(keyDown(ui::KeyCode::ANSI_A, Option | Shift)), "EventStartOrStop");
  EXPECT_EQ(AppDelegate::matchingHotKey(keyDown(ui::KeyCode::ANSI_A, Option)), "");
  // Two entries on the same key: the earlier in the table acts (the palette comes before the screenshot).
  store().setInteger(21, "EventShowDrawTool");
  store().setString("⌘ 4", "EventShowDrawToolChar");
  EXPECT_EQ(AppDelegate::matchingHotKey(keyDown(21, Command)), "EventShowDrawTool");
  // An entry without its code (read as 0) no longer fires on the key of code 0, "A".
  store().removeObjectForKey("EventStartOrStop");
  EXPECT_EQ(AppDelegate::matchingHotKey(keyDown(ui::KeyCode::ANSI_A, Option | Shift)), "");
  store().removeObjectForKey("EventResumeOrPauseChar");
  EXPECT_EQ(AppDelegate::matchingHotKey(keyDown(19, Command)), "");
}

TEST_F(HotKeysTest, KeysActOnlyOnceASourceIsChosenAndWhileNoHotKeyIsRecorded) {
  const ui::Event drawKey = keyDown(23, Command);
  struct Case {
    bool canKeyEvent;
    bool resetMonitor;
    int toggles;
  } cases[] = {{false, false, 0}, {true, true, 0}, {true, false, 1}};
  for (const Case& c : cases) {
    paletteToggles_ = 0;
    shared()->isCanKeyEvent = c.canKeyEvent;
    shared()->isResetEventMonitor = c.resetMonitor;
    delegate_.eventMonitorHandler(drawKey);
    uitest::drain(10);
    EXPECT_EQ(paletteToggles_, c.toggles) << c.canKeyEvent << c.resetMonitor;
  }
}

TEST_F(HotKeysTest, TheLocalMonitorHandsEveryEventOnAndAClickArmsTheRingWhateverTheGates) {
  ASSERT_NE(delegate_.eventLocalMonitor, 0u);
  ASSERT_NE(delegate_.eventGlobalMonitor, 0u);
  shared()->isCanKeyEvent = true;
  EXPECT_TRUE(ui::EventMonitor::runLocalMonitors(keyDown(23, Command)));
  uitest::drain(10);
  EXPECT_EQ(paletteToggles_, 1) << "the local monitor runs the hot keys";

  shared()->isCanKeyEvent = false;
  ui::Event click;
  click.type = ui::EventType::LeftMouseDown;
  EXPECT_TRUE(ui::EventMonitor::runLocalMonitors(click));
  EXPECT_FALSE(shared()->recordManager()->timing.copy().click.isCursorClick) << "set on the main queue, after the handler";
  uitest::drain(10);
  const compositor::ClickState state = shared()->recordManager()->timing.copy().click;
  EXPECT_TRUE(state.isCursorClick);
  EXPECT_EQ(state.cursorEffectWidth, 30.0f);

  // The same through the global monitor, as clicks in other applications arrive.
  shared()->recordManager()->timing.lock()->click = {};
  ui::EventMonitor::deliverGlobalEvent(click);
  uitest::drain(10);
  EXPECT_TRUE(shared()->recordManager()->timing.copy().click.isCursorClick);
}
