#pragma once
// The kit's colour palette (the design's colour category): class operations only.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/Color.h"

namespace Quorvel {

ui::Color quorvelBrandingColor();
ui::Color brandingColor();
// Red, green and blue from the bytes of 0xRRGGBB, each computed in single precision.
ui::Color quorvelColorWithHex(uint32_t hex, double alpha);
// A marker character followed by hexadecimal digits ("#00C853"); none for an empty text.
std::optional<ui::Color> quorvelColorWithHexString(const std::string& text);

ui::Color quorvelBlueColor();
ui::Color quorvelGreenColor();
ui::Color quorvelGray60Color();
ui::Color quorvelGridColor();
ui::Color quorvelWhiteColor();
ui::Color quorvelMeetBaseColor();
ui::Color quorvelBackgroundColorStyle1();
ui::Color quorvelBackgroundColorStyle2();
ui::Color quorvelBackgroundColorStyle3();
ui::Color quorvelDarkGrayColor();
ui::Color quorvelOrangeColor();
ui::Color quorvelRedColor();
ui::Color quorvelBadgeColor();
ui::Color quorvelPageTextureColor();  // a pattern of the image "texture_page"
ui::Color quorvelDarkBlueColor();

}  // namespace Quorvel
