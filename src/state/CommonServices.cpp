#include "state/CommonServices.h"

#include <limits>

#include "platform/foundation/Log.h"
#include "platform/ui/Event.h"

namespace PointConversion {

int screenIndexForPoint(ui::Point p, const std::vector<ui::Rect>& frames) {
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].containsPoint(p)) return static_cast<int>(i);
  return -1;
}

std::optional<ui::Screen> currentScreenForMouseLocation() {
  const ui::Point mouse = ui::Event::mouseLocation();
  const std::vector<ui::Screen> screens = ui::Screen::screens();
  std::vector<ui::Rect> frames;
  for (const auto& s : screens) frames.push_back(s.frame());
  const int i = screenIndexForPoint(mouse, frames);
  foundation::consoleLog("%s", "+[NSScreen(PointConversion) currentScreenForMouseLocation]");
  if (i < 0) return std::nullopt;
  return screens[static_cast<size_t>(i)];
}

}  // namespace PointConversion

namespace StringExtension {

ui::Size caculateSizeWithFontType(const std::string& text, const ui::Font& font) {
  if (text.empty()) return {};
  return font.boundingSizeOfString(text, std::numeric_limits<double>::max());
}

bool containsString(const std::string& haystack, const std::string& needle) {
  return !needle.empty() && haystack.find(needle) != std::string::npos;
}

}  // namespace StringExtension
