#include "KeyCodes.h"

#include <Qt>
#include <array>
#include <utility>

namespace ui {
namespace {

using namespace KeyCode;

// X key code (evdev + 8) → design code.
constexpr std::pair<uint32_t, uint16_t> kX11Table[] = {
    {9, Escape},        {10, ANSI_1},         {11, ANSI_2},         {12, ANSI_3},
    {13, ANSI_4},       {14, ANSI_5},         {15, ANSI_6},         {16, ANSI_7},
    {17, ANSI_8},       {18, ANSI_9},         {19, ANSI_0},         {20, ANSI_Minus},
    {21, ANSI_Equal},   {22, Delete},         {23, Tab},            {24, ANSI_Q},
    {25, ANSI_W},       {26, ANSI_E},         {27, ANSI_R},         {28, ANSI_T},
    {29, ANSI_Y},       {30, ANSI_U},         {31, ANSI_I},         {32, ANSI_O},
    {33, ANSI_P},       {34, ANSI_LeftBracket}, {35, ANSI_RightBracket}, {36, Return},
    {37, Control},      {38, ANSI_A},         {39, ANSI_S},         {40, ANSI_D},
    {41, ANSI_F},       {42, ANSI_G},         {43, ANSI_H},         {44, ANSI_J},
    {45, ANSI_K},       {46, ANSI_L},         {47, ANSI_Semicolon}, {48, ANSI_Quote},
    {49, ANSI_Grave},   {50, Shift},          {51, ANSI_Backslash}, {52, ANSI_Z},
    {53, ANSI_X},       {54, ANSI_C},         {55, ANSI_V},         {56, ANSI_B},
    {57, ANSI_N},       {58, ANSI_M},         {59, ANSI_Comma},     {60, ANSI_Period},
    {61, ANSI_Slash},   {62, RightShift},     {63, ANSI_KeypadMultiply}, {64, Option},
    {65, Space},        {66, CapsLock},       {67, F1},             {68, F2},
    {69, F3},           {70, F4},             {71, F5},             {72, F6},
    {73, F7},           {74, F8},             {75, F9},             {76, F10},
    {79, ANSI_Keypad7}, {80, ANSI_Keypad8},   {81, ANSI_Keypad9},   {82, ANSI_KeypadMinus},
    {83, ANSI_Keypad4}, {84, ANSI_Keypad5},   {85, ANSI_Keypad6},   {86, ANSI_KeypadPlus},
    {87, ANSI_Keypad1}, {88, ANSI_Keypad2},   {89, ANSI_Keypad3},   {90, ANSI_Keypad0},
    {91, ANSI_KeypadDecimal}, {95, F11},      {96, F12},            {104, ANSI_KeypadEnter},
    {105, RightControl}, {106, ANSI_KeypadDivide}, {108, RightOption}, {110, Home},
    {111, UpArrow},     {112, PageUp},        {113, LeftArrow},     {114, RightArrow},
    {115, End},         {116, DownArrow},     {117, PageDown},      {119, ForwardDelete},
    {133, Command},
};

}  // namespace

uint16_t keyCodeFromX11(uint32_t x11Keycode) {
  for (const auto& [x, k] : kX11Table)
    if (x == x11Keycode) return k;
  return KeyCode::Unknown;
}

uint32_t x11KeycodeFromKeyCode(uint16_t keyCode) {
  for (const auto& [x, k] : kX11Table)
    if (k == keyCode) return x;
  return 0;
}

uint16_t keyCodeFromQtKey(int key, bool keypad) {
  if (keypad) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
      static constexpr uint16_t pad[] = {ANSI_Keypad0, ANSI_Keypad1, ANSI_Keypad2, ANSI_Keypad3, ANSI_Keypad4,
                                         ANSI_Keypad5, ANSI_Keypad6, ANSI_Keypad7, ANSI_Keypad8, ANSI_Keypad9};
      return pad[key - Qt::Key_0];
    }
    switch (key) {
      case Qt::Key_Enter: return ANSI_KeypadEnter;
      case Qt::Key_Plus: return ANSI_KeypadPlus;
      case Qt::Key_Minus: return ANSI_KeypadMinus;
      case Qt::Key_Asterisk: return ANSI_KeypadMultiply;
      case Qt::Key_Slash: return ANSI_KeypadDivide;
      case Qt::Key_Period: return ANSI_KeypadDecimal;
      default: break;
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    static constexpr uint16_t letters[] = {ANSI_A, ANSI_B, ANSI_C, ANSI_D, ANSI_E, ANSI_F, ANSI_G, ANSI_H, ANSI_I,
                                           ANSI_J, ANSI_K, ANSI_L, ANSI_M, ANSI_N, ANSI_O, ANSI_P, ANSI_Q, ANSI_R,
                                           ANSI_S, ANSI_T, ANSI_U, ANSI_V, ANSI_W, ANSI_X, ANSI_Y, ANSI_Z};
    return letters[key - Qt::Key_A];
  }
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    static constexpr uint16_t digits[] = {ANSI_0, ANSI_1, ANSI_2, ANSI_3, ANSI_4,
                                          ANSI_5, ANSI_6, ANSI_7, ANSI_8, ANSI_9};
    return digits[key - Qt::Key_0];
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
    static constexpr uint16_t fkeys[] = {F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12};
    return fkeys[key - Qt::Key_F1];
  }
  switch (key) {
    case Qt::Key_Escape: return Escape;
    case Qt::Key_Return: return Return;
    case Qt::Key_Enter: return ANSI_KeypadEnter;
    case Qt::Key_Tab: case Qt::Key_Backtab: return Tab;
    case Qt::Key_Space: return Space;
    case Qt::Key_Backspace: return Delete;
    case Qt::Key_Delete: return ForwardDelete;
    case Qt::Key_Left: return LeftArrow;
    case Qt::Key_Right: return RightArrow;
    case Qt::Key_Up: return UpArrow;
    case Qt::Key_Down: return DownArrow;
    case Qt::Key_Home: return Home;
    case Qt::Key_End: return End;
    case Qt::Key_PageUp: return PageUp;
    case Qt::Key_PageDown: return PageDown;
    case Qt::Key_Minus: case Qt::Key_Underscore: return ANSI_Minus;
    case Qt::Key_Equal: case Qt::Key_Plus: return ANSI_Equal;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return ANSI_LeftBracket;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return ANSI_RightBracket;
    case Qt::Key_Semicolon: case Qt::Key_Colon: return ANSI_Semicolon;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return ANSI_Quote;
    case Qt::Key_Backslash: case Qt::Key_Bar: return ANSI_Backslash;
    case Qt::Key_Comma: case Qt::Key_Less: return ANSI_Comma;
    case Qt::Key_Period: case Qt::Key_Greater: return ANSI_Period;
    case Qt::Key_Slash: case Qt::Key_Question: return ANSI_Slash;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return ANSI_Grave;
    case Qt::Key_Shift: return Shift;
    case Qt::Key_Control: return Control;
    case Qt::Key_Alt: return Option;
    case Qt::Key_Meta: return Command;
    case Qt::Key_CapsLock: return CapsLock;
    // Shifted digits of a US layout keep the digit's place.
    case Qt::Key_Exclam: return ANSI_1;
    case Qt::Key_At: return ANSI_2;
    case Qt::Key_NumberSign: return ANSI_3;
    case Qt::Key_Dollar: return ANSI_4;
    case Qt::Key_Percent: return ANSI_5;
    case Qt::Key_AsciiCircum: return ANSI_6;
    case Qt::Key_Ampersand: return ANSI_7;
    case Qt::Key_Asterisk: return ANSI_8;
    case Qt::Key_ParenLeft: return ANSI_9;
    case Qt::Key_ParenRight: return ANSI_0;
    default: return KeyCode::Unknown;
  }
}

}  // namespace ui
