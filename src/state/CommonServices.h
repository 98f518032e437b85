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
