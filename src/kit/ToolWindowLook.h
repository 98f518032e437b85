#pragma once
// The look the settings window, the limit dialogs and the recordings window give themselves: a dark window
// without the window manager's title, zoom and minimise buttons, movable by its background, a close button on
// a title strip and a white centred title across the top.
#include <string>

namespace ui {
class TextField;
class TitleBar;
class Window;
}  // namespace ui

namespace kit {

struct ToolWindowLook {
  ui::TitleBar* strip = nullptr;      // the strip with the close button (performs the window's close)
  ui::TextField* titleLabel = nullptr;  // relabel it on a language change
};

// Applies the look to a window whose content view is set; `title` is the label's first text.
ToolWindowLook applyToolWindowLook(ui::Window& window, const std::string& title);

}  // namespace kit
