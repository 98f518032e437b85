#include "KeyCodes.h"

#include <Qt>
#include <cctype>
#include <utility>
#include <vector>

namespace ui {
namespace {

using namespace KeyCode;

// One row per key: the design's code, the X key code (evdev + 8), the key symbol of a US layout without
// modifiers, the Qt key. The first row of a code is the one the inverse lookups answer.
struct KeyRow {
  uint16_t code;
  uint32_t x11;
  uint32_t keysym;
  int qt;
};

constexpr KeyRow kKeys[] = {
    {Escape, 9, 0xff1b, Qt::Key_Escape},
    {ANSI_1, 10, 0x31, Qt::Key_1},
    {ANSI_2, 11, 0x32, Qt::Key_2},
    {ANSI_3, 12, 0x33, Qt::Key_3},
    {ANSI_4, 13, 0x34, Qt::Key_4},
    {ANSI_5, 14, 0x35, Qt::Key_5},
    {ANSI_6, 15, 0x36, Qt::Key_6},
    {ANSI_7, 16, 0x37, Qt::Key_7},
    {ANSI_8, 17, 0x38, Qt::Key_8},
    {ANSI_9, 18, 0x39, Qt::Key_9},
    {ANSI_0, 19, 0x30, Qt::Key_0},
    {ANSI_Minus, 20, 0x2d, Qt::Key_Minus},
    {ANSI_Equal, 21, 0x3d, Qt::Key_Equal},
    {Delete, 22, 0xff08, Qt::Key_Backspace},
    {Tab, 23, 0xff09, Qt::Key_Tab},
    {ANSI_Q, 24, 'q', Qt::Key_Q},
    {ANSI_W, 25, 'w', Qt::Key_W},
    {ANSI_E, 26, 'e', Qt::Key_E},
    {ANSI_R, 27, 'r', Qt::Key_R},
    {ANSI_T, 28, 't', Qt::Key_T},
    {ANSI_Y, 29, 'y', Qt::Key_Y},
    {ANSI_U, 30, 'u', Qt::Key_U},
    {ANSI_I, 31, 'i', Qt::Key_I},
    {ANSI_O, 32, 'o', Qt::Key_O},
    {ANSI_P, 33, 'p', Qt::Key_P},
    {ANSI_LeftBracket, 34, 0x5b, Qt::Key_BracketLeft},
    {ANSI_RightBracket, 35, 0x5d, Qt::Key_BracketRight},
    {Return, 36, 0xff0d, Qt::Key_Return},
    {Control, 37, 0xffe3, Qt::Key_Control},
    {ANSI_A, 38, 'a', Qt::Key_A},
    {ANSI_S, 39, 's', Qt::Key_S},
    {ANSI_D, 40, 'd', Qt::Key_D},
    {ANSI_F, 41, 'f', Qt::Key_F},
    {ANSI_G, 42, 'g', Qt::Key_G},
    {ANSI_H, 43, 'h', Qt::Key_H},
    {ANSI_J, 44, 'j', Qt::Key_J},
    {ANSI_K, 45, 'k', Qt::Key_K},
    {ANSI_L, 46, 'l', Qt::Key_L},
    {ANSI_Semicolon, 47, 0x3b, Qt::Key_Semicolon},
    {ANSI_Quote, 48, 0x27, Qt::Key_Apostrophe},
    {ANSI_Grave, 49, 0x60, Qt::Key_QuoteLeft},
    {Shift, 50, 0xffe1, Qt::Key_Shift},
    {ANSI_Backslash, 51, 0x5c, Qt::Key_Backslash},
    {ANSI_Z, 52, 'z', Qt::Key_Z},
    {ANSI_X, 53, 'x', Qt::Key_X},
    {ANSI_C, 54, 'c', Qt::Key_C},
    {ANSI_V, 55, 'v', Qt::Key_V},
    {ANSI_B, 56, 'b', Qt::Key_B},
    {ANSI_N, 57, 'n', Qt::Key_N},
    {ANSI_M, 58, 'm', Qt::Key_M},
    {ANSI_Comma, 59, 0x2c, Qt::Key_Comma},
    {ANSI_Period, 60, 0x2e, Qt::Key_Period},
    {ANSI_Slash, 61, 0x2f, Qt::Key_Slash},
    {RightShift, 62, 0xffe2, Qt::Key_Shift},
    {ANSI_KeypadMultiply, 63, 0xffaa, Qt::Key_Asterisk},
    {Option, 64, 0xffe9, Qt::Key_Alt},
    {Space, 65, 0x20, Qt::Key_Space},
    {CapsLock, 66, 0xffe5, Qt::Key_CapsLock},
    {F1, 67, 0xffbe, Qt::Key_F1},
    {F2, 68, 0xffbf, Qt::Key_F2},
    {F3, 69, 0xffc0, Qt::Key_F3},
    {F4, 70, 0xffc1, Qt::Key_F4},
    {F5, 71, 0xffc2, Qt::Key_F5},
    {F6, 72, 0xffc3, Qt::Key_F6},
    {F7, 73, 0xffc4, Qt::Key_F7},
    {F8, 74, 0xffc5, Qt::Key_F8},
    {F9, 75, 0xffc6, Qt::Key_F9},
    {F10, 76, 0xffc7, Qt::Key_F10},
    {ANSI_Keypad7, 79, 0xffb7, Qt::Key_7},
    {ANSI_Keypad8, 80, 0xffb8, Qt::Key_8},
    {ANSI_Keypad9, 81, 0xffb9, Qt::Key_9},
    {ANSI_KeypadMinus, 82, 0xffad, Qt::Key_Minus},
    {ANSI_Keypad4, 83, 0xffb4, Qt::Key_4},
    {ANSI_Keypad5, 84, 0xffb5, Qt::Key_5},
    {ANSI_Keypad6, 85, 0xffb6, Qt::Key_6},
    {ANSI_KeypadPlus, 86, 0xffab, Qt::Key_Plus},
    {ANSI_Keypad1, 87, 0xffb1, Qt::Key_1},
    {ANSI_Keypad2, 88, 0xffb2, Qt::Key_2},
    {ANSI_Keypad3, 89, 0xffb3, Qt::Key_3},
    {ANSI_Keypad0, 90, 0xffb0, Qt::Key_0},
    {ANSI_KeypadDecimal, 91, 0xffae, Qt::Key_Period},
    {F11, 95, 0xffc8, Qt::Key_F11},
    {F12, 96, 0xffc9, Qt::Key_F12},
    {ANSI_KeypadEnter, 104, 0xff8d, Qt::Key_Enter},
    {RightControl, 105, 0xffe4, Qt::Key_Control},
    {ANSI_KeypadDivide, 106, 0xffaf, Qt::Key_Slash},
    {RightOption, 108, 0xffea, Qt::Key_Alt},
    {Home, 110, 0xff50, Qt::Key_Home},
    {UpArrow, 111, 0xff52, Qt::Key_Up},
    {PageUp, 112, 0xff55, Qt::Key_PageUp},
    {LeftArrow, 113, 0xff51, Qt::Key_Left},
    {RightArrow, 114, 0xff53, Qt::Key_Right},
    {End, 115, 0xff57, Qt::Key_End},
    {DownArrow, 116, 0xff54, Qt::Key_Down},
    {PageDown, 117, 0xff56, Qt::Key_PageDown},
    {ForwardDelete, 119, 0xffff, Qt::Key_Delete},
    {Command, 133, 0xffeb, Qt::Key_Meta},
    {RightCommand, 134, 0xffec, Qt::Key_Meta},
};

bool isKeypad(uint16_t code) {
  switch (code) {
    case ANSI_KeypadDecimal: case ANSI_KeypadMultiply: case ANSI_KeypadPlus: case ANSI_KeypadDivide:
    case ANSI_KeypadEnter: case ANSI_KeypadMinus: case ANSI_Keypad0: case ANSI_Keypad1: case ANSI_Keypad2:
    case ANSI_Keypad3: case ANSI_Keypad4: case ANSI_Keypad5: case ANSI_Keypad6: case ANSI_Keypad7:
    case ANSI_Keypad8: case ANSI_Keypad9:
      return true;
    default:
      return false;
  }
}

// What a key gives with Shift held (US layout): the key keeps its place, so its code.
constexpr std::pair<int, uint16_t> kShiftedQt[] = {
    {Qt::Key_Exclam, ANSI_1},      {Qt::Key_At, ANSI_2},          {Qt::Key_NumberSign, ANSI_3},
    {Qt::Key_Dollar, ANSI_4},      {Qt::Key_Percent, ANSI_5},     {Qt::Key_AsciiCircum, ANSI_6},
    {Qt::Key_Ampersand, ANSI_7},   {Qt::Key_Asterisk, ANSI_8},    {Qt::Key_ParenLeft, ANSI_9},
    {Qt::Key_ParenRight, ANSI_0},  {Qt::Key_Underscore, ANSI_Minus}, {Qt::Key_Plus, ANSI_Equal},
    {Qt::Key_BraceLeft, ANSI_LeftBracket}, {Qt::Key_BraceRight, ANSI_RightBracket},
    {Qt::Key_Colon, ANSI_Semicolon}, {Qt::Key_QuoteDbl, ANSI_Quote}, {Qt::Key_AsciiTilde, ANSI_Grave},
    {Qt::Key_Bar, ANSI_Backslash}, {Qt::Key_Less, ANSI_Comma},    {Qt::Key_Greater, ANSI_Period},
    {Qt::Key_Question, ANSI_Slash}, {Qt::Key_Backtab, Tab},
};
constexpr std::pair<uint32_t, uint16_t> kShiftedKeysyms[] = {
    {0x21, ANSI_1}, {0x40, ANSI_2}, {0x23, ANSI_3}, {0x24, ANSI_4}, {0x25, ANSI_5}, {0x5e, ANSI_6},
    {0x26, ANSI_7}, {0x2a, ANSI_8}, {0x28, ANSI_9}, {0x29, ANSI_0}, {0x5f, ANSI_Minus}, {0x2b, ANSI_Equal},
    {0x7b, ANSI_LeftBracket}, {0x7d, ANSI_RightBracket}, {0x3a, ANSI_Semicolon}, {0x22, ANSI_Quote},
    {0x7e, ANSI_Grave}, {0x7c, ANSI_Backslash}, {0x3c, ANSI_Comma}, {0x3e, ANSI_Period}, {0x3f, ANSI_Slash},
    {0xfe20, Tab},  // ISO_Left_Tab
};

constexpr uint64_t kHotKeyModifiers =
    ModifierFlag::Command | ModifierFlag::Control | ModifierFlag::Option | ModifierFlag::Shift;

}  // namespace

uint16_t keyCodeFromX11(uint32_t x11Keycode) {
  for (const KeyRow& r : kKeys)
    if (r.x11 == x11Keycode) return r.code;
  return KeyCode::Unknown;
}

uint32_t x11KeycodeFromKeyCode(uint16_t keyCode) {
  for (const KeyRow& r : kKeys)
    if (r.code == keyCode) return r.x11;
  return 0;
}

uint16_t keyCodeFromKeysym(uint32_t keysym) {
  if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
  for (const KeyRow& r : kKeys)
    if (r.keysym == keysym) return r.code;
  for (const auto& [sym, code] : kShiftedKeysyms)
    if (sym == keysym) return code;
  return KeyCode::Unknown;
}

uint32_t keysymFromKeyCode(uint16_t keyCode) {
  for (const KeyRow& r : kKeys)
    if (r.code == keyCode) return r.keysym;
  return 0;
}

uint16_t keyCodeFromQtKey(int key, bool keypad) {
  for (const KeyRow& r : kKeys)
    if (r.qt == key && isKeypad(r.code) == keypad) return r.code;
  if (key == Qt::Key_Enter) return ANSI_KeypadEnter;
  for (const auto& [qt, code] : kShiftedQt)
    if (qt == key) return code;
  // A keypad key Qt reports without its keypad flag, or the reverse: the key of the other block.
  for (const KeyRow& r : kKeys)
    if (r.qt == key) return r.code;
  return KeyCode::Unknown;
}

int qtKeyFromKeyCode(uint16_t keyCode) {
  for (const KeyRow& r : kKeys)
    if (r.code == keyCode) return r.qt;
  return 0;
}

// ---------------------------------------------------------------- hot-key texts

HotKeyText parseHotKeyText(const std::string& text) {
  HotKeyText out;
  // The key is the last part after a blank (empty when the text ends in one); the signs before it name the
  // modifiers.
  const size_t blank = text.find_last_of(' ');
  const size_t start = blank == std::string::npos ? 0 : blank + 1;
  out.key = text.substr(start);
  const std::string signs = text.substr(0, start);
  struct Sign {
    const char* utf8;
    uint64_t flag;
  } constexpr kSigns[] = {{"⌘", ModifierFlag::Command}, {"⌃", ModifierFlag::Control},
                          {"⌥", ModifierFlag::Option}, {"⇧", ModifierFlag::Shift}};
  for (const Sign& s : kSigns)
    if (signs.find(s.utf8) != std::string::npos) out.modifierFlags |= s.flag;
  return out;
}

std::string hotKeyDisplayText(const std::string& stored) {
  const HotKeyText k = parseHotKeyText(stored);
  if (k.key.empty()) return "";
  std::string out;
  if (k.modifierFlags & ModifierFlag::Command) out += "Ctrl+";
  if (k.modifierFlags & ModifierFlag::Option) out += "Alt+";
  if (k.modifierFlags & ModifierFlag::Shift) out += "Shift+";
  if (k.modifierFlags & ModifierFlag::Control) out += "Super+";
  std::string key = k.key;
  if (key.size() == 1) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  return out + key;
}

bool hotKeyModifiersMatch(uint64_t wanted, uint64_t held) {
  return (held & kHotKeyModifiers) == (wanted & kHotKeyModifiers);
}

}  // namespace ui
