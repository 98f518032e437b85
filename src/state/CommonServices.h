#pragma once
// Small program-wide helpers: the screen under the mouse, text measuring, substring tests.
#include <optional>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Screen.h"

namespace PointConversion {
// The first screen whose frame holds the mouse (left and top edges inside, right and bottom outside); none
// when the mouse lies on no screen. Logs its name on every call.
std::optional<ui::Screen> currentScreenForMouseLocation();
// The same rule for a given point and list of screen frames: the index of the screen, or -1.
int screenIndexForPoint(ui::Point p, const std::vector<ui::Rect>& frames);
}  // namespace PointConversion

namespace StringExtension {
// The size a text takes in the font, without a width limit; zero for an empty text.
ui::Size caculateSizeWithFontType(const std::string& text, const ui::Font& font);
// A literal, case-sensitive substring test; an empty needle is never contained.
bool containsString(const std::string& haystack, const std::string& needle);
}  // namespace StringExtension

namespace ui {
class Button;
class Color;
class Event;
}  // namespace ui

namespace Copypast {
// The command keys of every text field: Command (Ctrl here) alone with x, c, v or a sends cut, copy, paste
// or select all to the first responder of the field's window. Answers whether the dispatch was handled, or
// none to leave the key to the field.
std::optional<bool> performKeyEquivalent(const ui::Event& e);
// Installs it for every text field of the program; run once before any window is built.
void install();
}  // namespace Copypast

namespace ButtonTextColor {
// Re-sets the button's attributed title with the colour over its whole length; font and text stay.
void setTitleColor(ui::Button& button, const ui::Color& color);
// The cell's text takes the colour: the attributed title is re-set with it over its whole length, and titles
// set later keep it.
void setTextColor(ui::Button& button, const ui::Color& color);
}  // namespace ButtonTextColor
