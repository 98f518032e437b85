// The one key table: design codes, X key codes, key symbols and Qt keys both ways; hot-key texts.
#include <gtest/gtest.h>

#include <Qt>

#include "platform/ui/KeyCodes.h"

using namespace ui;

TEST(KeyCodes, EveryColumnMapsBothWays) {
  struct Case {
    uint16_t code;
    uint32_t x11;
    uint32_t keysym;
    int qt;
  } cases[] = {
      {18, 10, '1', Qt::Key_1},          {19, 11, '2', Qt::Key_2},          {23, 14, '5', Qt::Key_5},
      {29, 19, '0', Qt::Key_0},          {0, 38, 'a', Qt::Key_A},           {6, 52, 'z', Qt::Key_Z},
      {53, 9, 0xff1b, Qt::Key_Escape},   {36, 36, 0xff0d, Qt::Key_Return},  {49, 65, ' ', Qt::Key_Space},
      {51, 22, 0xff08, Qt::Key_Backspace}, {117, 119, 0xffff, Qt::Key_Delete}, {122, 67, 0xffbe, Qt::Key_F1},
      {111, 96, 0xffc9, Qt::Key_F12},    {123, 113, 0xff51, Qt::Key_Left},  {27, 20, '-', Qt::Key_Minus},
      {50, 49, '`', Qt::Key_QuoteLeft},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyCodeFromX11(c.x11), c.code) << "X " << c.x11;
    EXPECT_EQ(x11KeycodeFromKeyCode(c.code), c.x11) << "code " << c.code;
    EXPECT_EQ(keyCodeFromKeysym(c.keysym), c.code) << "keysym " << c.keysym;
    EXPECT_EQ(keysymFromKeyCode(c.code), c.keysym) << "code " << c.code;
    EXPECT_EQ(keyCodeFromQtKey(c.qt), c.code) << "Qt " << c.qt;
    EXPECT_EQ(qtKeyFromKeyCode(c.code), c.qt) << "code " << c.code;
  }
}

TEST(KeyCodes, ShiftedAndKeypadKeysKeepTheirKeysPlace) {
  EXPECT_EQ(keyCodeFromKeysym('A'), KeyCode::ANSI_A);
  EXPECT_EQ(keyCodeFromKeysym('!'), KeyCode::ANSI_1);
  EXPECT_EQ(keyCodeFromQtKey(Qt::Key_Exclam), KeyCode::ANSI_1);
  EXPECT_EQ(keyCodeFromQtKey(Qt::Key_Plus), KeyCode::ANSI_Equal);
  EXPECT_EQ(keyCodeFromQtKey(Qt::Key_1, true), KeyCode::ANSI_Keypad1);
  EXPECT_EQ(keyCodeFromQtKey(Qt::Key_Plus, true), KeyCode::ANSI_KeypadPlus);
  EXPECT_EQ(keyCodeFromQtKey(Qt::Key_Enter), KeyCode::ANSI_KeypadEnter);
  EXPECT_EQ(keyCodeFromKeysym(0xffb1), KeyCode::ANSI_Keypad1);
  EXPECT_EQ(keyCodeFromKeysym(0x12345), KeyCode::Unknown);
  EXPECT_EQ(keyCodeFromQtKey(Qt::Key_Launch0), KeyCode::Unknown);
}

TEST(HotKeyTexts, SignsNameTheModifiersAndShowAsLinuxUsersReadThem) {
  struct Case {
    const char* stored;
    uint64_t modifiers;
    const char* key;
    const char* shown;
  } cases[] = {
      {"⌘ 1", ModifierFlag::Command, "1", "Ctrl+1"},
      {"⌃ 2", ModifierFlag::Control, "2", "Super+2"},
      {"⌥ 3", ModifierFlag::Option, "3", "Alt+3"},
      {"⇧ 4", ModifierFlag::Shift, "4", "Shift+4"},
      {"⌘⇧ a", ModifierFlag::Command | ModifierFlag::Shift, "a", "Ctrl+Shift+A"},
      {"⌘ ⌥ F5", ModifierFlag::Command | ModifierFlag::Option, "F5", "Ctrl+Alt+F5"},
      {"5", 0, "5", "5"},
      {"", 0, "", ""},
      {"⌘ ", ModifierFlag::Command, "", ""},
  };
  for (const Case& c : cases) {
    const HotKeyText t = parseHotKeyText(c.stored);
    EXPECT_EQ(t.modifierFlags, c.modifiers) << c.stored;
    EXPECT_EQ(t.key, c.key) << c.stored;
    EXPECT_EQ(hotKeyDisplayText(c.stored), c.shown) << c.stored;
  }
}

TEST(HotKeyTexts, ModifiersMustBeExactlyThoseNamed) {
  using namespace ModifierFlag;
  EXPECT_TRUE(hotKeyModifiersMatch(Command, Command | CapsLock | NumericPad));
  EXPECT_FALSE(hotKeyModifiersMatch(Command, Command | Shift));
  EXPECT_FALSE(hotKeyModifiersMatch(Command, 0));
  EXPECT_FALSE(hotKeyModifiersMatch(0, Command));
  EXPECT_TRUE(hotKeyModifiersMatch(0, 0));
}
