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

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace Copypast {

std::optional<bool> performKeyEquivalent(const ui::Event& e) {
  if ((e.modifierFlags & ui::ModifierFlag::DeviceIndependentFlagsMask) != ui::ModifierFlag::Command)
    return std::nullopt;
  const std::string& c = e.charactersIgnoringModifiers;
  ui::EditAction action;
  if (c == "x") action = ui::EditAction::Cut;
  else if (c == "c") action = ui::EditAction::Copy;
  else if (c == "v") action = ui::EditAction::Paste;
  else if (c == "a") action = ui::EditAction::SelectAll;
  else return std::nullopt;
  ui::Application* app = ui::Application::shared();
  return app && app->sendEditAction(action);
}

void install() {
  ui::TextField::setKeyEquivalentHook([](ui::TextField&, const ui::Event& e) { return performKeyEquivalent(e); });
}

}  // namespace Copypast

namespace ButtonTextColor {

void setTitleColor(ui::Button& button, const ui::Color& color) {
  ui::AttributedString title = button.attributedTitle();
  title.attributes.foregroundColor = color;
  button.setAttributedTitle(title);
}

void setTextColor(ui::Button& button, const ui::Color& color) {
  // The title's attributes outlive later setTitle calls: the colour is the cell's text colour from now on.
  setTitleColor(button, color);
  button.setNeedsDisplay();
}

}  // namespace ButtonTextColor
