#include "QuorvelColor.h"

#include <cstdlib>

#include "platform/ui/Image.h"

using ui::Color;

namespace Quorvel {

Color quorvelColorWithHex(uint32_t hex, double alpha) {
  const float r = static_cast<float>((hex >> 16) & 0xFF) / 255.0f;
  const float g = static_cast<float>((hex >> 8) & 0xFF) / 255.0f;
  const float b = static_cast<float>(hex & 0xFF) / 255.0f;
  return Color::colorWithCalibratedRed(r, g, b, alpha);
}

std::optional<Color> quorvelColorWithHexString(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // Read from the second character on; digits stop at the first character that is not one.
  const std::string digits = text.substr(1);
  const unsigned long value = std::strtoul(digits.c_str(), nullptr, 16);
  return quorvelColorWithHex(static_cast<uint32_t>(value), 1.0);
}

Color quorvelBlueColor() {
  return Color::colorWithDeviceRed(static_cast<float>(0.0), static_cast<float>(0.51), static_cast<float>(0.84), 1.0);
}
Color quorvelBrandingColor() { return quorvelBlueColor(); }
Color brandingColor() { return quorvelBrandingColor(); }

Color quorvelGreenColor() { return quorvelColorWithHex(0x00C853, 1.0); }
Color quorvelGray60Color() { return quorvelColorWithHex(0x999999, 1.0); }
Color quorvelGridColor() { return Color::colorWithCalibratedWhite(0.85, 1.0); }
Color quorvelWhiteColor() { return Color::colorWithCalibratedWhite(1.0, 1.0); }
Color quorvelMeetBaseColor() { return Color::rgb255(31, 31, 40); }
Color quorvelBackgroundColorStyle1() { return Color::rgb255(47, 55, 65); }
Color quorvelBackgroundColorStyle2() { return Color::rgb255(49, 49, 61); }
Color quorvelBackgroundColorStyle3() { return Color::rgb255(27, 25, 34); }
Color quorvelDarkGrayColor() { return Color::colorWithCalibratedWhite(0.3, 1.0); }
Color quorvelOrangeColor() { return quorvelColorWithHex(0xFF9100, 1.0); }
Color quorvelRedColor() { return quorvelColorWithHex(0xFF1744, 1.0); }
Color quorvelBadgeColor() { return quorvelColorWithHex(0xFF3B30, 1.0); }
Color quorvelPageTextureColor() { return Color::colorWithPatternImage(ui::Image::imageNamed("texture_page")); }
Color quorvelDarkBlueColor() { return quorvelColorWithHex(0x1734D8, 1.0); }

}  // namespace Quorvel
