#pragma once
// The design's key codes: the virtual key codes of its original platform, which name keys by their place on
// an ANSI keyboard. X key codes (evdev numbering, as Xvfb and every current X server use) and Qt keys map to them.
#include <cstdint>
#include <string>

#include "Event.h"

namespace ui {

namespace KeyCode {
constexpr uint16_t ANSI_A = 0x00, ANSI_S = 0x01, ANSI_D = 0x02, ANSI_F = 0x03, ANSI_H = 0x04, ANSI_G = 0x05,
                   ANSI_Z = 0x06, ANSI_X = 0x07, ANSI_C = 0x08, ANSI_V = 0x09, ANSI_B = 0x0B, ANSI_Q = 0x0C,
                   ANSI_W = 0x0D, ANSI_E = 0x0E, ANSI_R = 0x0F, ANSI_Y = 0x10, ANSI_T = 0x11, ANSI_1 = 0x12,
                   ANSI_2 = 0x13, ANSI_3 = 0x14, ANSI_4 = 0x15, ANSI_6 = 0x16, ANSI_5 = 0x17, ANSI_Equal = 0x18,
                   ANSI_9 = 0x19, ANSI_7 = 0x1A, ANSI_Minus = 0x1B, ANSI_8 = 0x1C, ANSI_0 = 0x1D,
                   ANSI_RightBracket = 0x1E, ANSI_O = 0x1F, ANSI_U = 0x20, ANSI_LeftBracket = 0x21, ANSI_I = 0x22,
                   ANSI_P = 0x23, Return = 0x24, ANSI_L = 0x25, ANSI_J = 0x26, ANSI_Quote = 0x27, ANSI_K = 0x28,
                   ANSI_Semicolon = 0x29, ANSI_Backslash = 0x2A, ANSI_Comma = 0x2B, ANSI_Slash = 0x2C,
                   ANSI_N = 0x2D, ANSI_M = 0x2E, ANSI_Period = 0x2F, Tab = 0x30, Space = 0x31, ANSI_Grave = 0x32,
                   Delete = 0x33, Escape = 0x35, RightCommand = 0x36, Command = 0x37, Shift = 0x38, CapsLock = 0x39, Option = 0x3A,
                   Control = 0x3B, RightShift = 0x3C, RightOption = 0x3D, RightControl = 0x3E,
                   ANSI_KeypadDecimal = 0x41, ANSI_KeypadMultiply = 0x43, ANSI_KeypadPlus = 0x45,
                   ANSI_KeypadDivide = 0x4B, ANSI_KeypadEnter = 0x4C, ANSI_KeypadMinus = 0x4E,
                   ANSI_Keypad0 = 0x52, ANSI_Keypad1 = 0x53, ANSI_Keypad2 = 0x54, ANSI_Keypad3 = 0x55,
                   ANSI_Keypad4 = 0x56, ANSI_Keypad5 = 0x57, ANSI_Keypad6 = 0x58, ANSI_Keypad7 = 0x59,
                   ANSI_Keypad8 = 0x5B, ANSI_Keypad9 = 0x5C, F5 = 0x60, F6 = 0x61, F7 = 0x62, F3 = 0x63,
                   F8 = 0x64, F9 = 0x65, F11 = 0x67, F10 = 0x6D, F12 = 0x6F, Home = 0x73, PageUp = 0x74,
                   ForwardDelete = 0x75, F4 = 0x76, End = 0x77, F2 = 0x78, PageDown = 0x79, F1 = 0x7A,
                   LeftArrow = 0x7B, RightArrow = 0x7C, DownArrow = 0x7D, UpArrow = 0x7E;
// No key of the tables.
constexpr uint16_t Unknown = 0xFFFF;
}  // namespace KeyCode

// The design's code of an X key code, or KeyCode::Unknown.
uint16_t keyCodeFromX11(uint32_t x11Keycode);
// The X key code of a design code (the inverse of the table), or 0.
uint32_t x11KeycodeFromKeyCode(uint16_t keyCode);
// The design's code of a Qt key (Qt::Key value), or KeyCode::Unknown. Keypad keys need `keypad`; what a key
// gives with Shift held (Qt::Key_Exclam) is the key's own code.
uint16_t keyCodeFromQtKey(int qtKey, bool keypad = false);
// The Qt key of a design code, or 0.
int qtKeyFromKeyCode(uint16_t keyCode);
// The design's code of an X key symbol (US layout; upper-case letters and shifted symbols give their key's
// code), or KeyCode::Unknown.
uint16_t keyCodeFromKeysym(uint32_t keysym);
// The X key symbol of a design code, without modifiers, or 0.
uint32_t keysymFromKeyCode(uint16_t keyCode);

// A stored hot-key text: modifier signs, a blank, the key ("⌘ 1", "⌘⇧ A"). The signs map as Qt maps them:
// ⌘ Ctrl (ModifierFlag::Command), ⌃ Super (ModifierFlag::Control), ⌥ Alt (Option), ⇧ Shift.
struct HotKeyText {
  uint64_t modifierFlags = 0;
  std::string key;  // the last part after a blank; empty when the text names no key
};
HotKeyText parseHotKeyText(const std::string& text);
// The text as Linux users read it: "⌘ 1" gives "Ctrl+1"; empty when the text names no key.
std::string hotKeyDisplayText(const std::string& stored);
// Whether the modifiers held (Ctrl, Super, Alt, Shift; Caps Lock and the keypad flag aside) are exactly
// those wanted.
bool hotKeyModifiersMatch(uint64_t wanted, uint64_t held);

}  // namespace ui
