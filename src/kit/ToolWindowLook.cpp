#include "kit/ToolWindowLook.h"

#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TitleBar.h"
#include "platform/ui/Window.h"

namespace kit {

ToolWindowLook applyToolWindowLook(ui::Window& window, const std::string& title) {
  window.setBackgroundColor(ui::Color::rgb255(47, 55, 65));
  ui::View* content = window.contentView();
  content->setWantsLayer(true);
  content->layer()->setBackgroundColor(ui::Color::rgb255(31, 31, 40));
  window.setStandardWindowButtonHidden(ui::WindowButton::Zoom, true);
  window.setStandardWindowButtonHidden(ui::WindowButton::Miniaturize, true);
  window.setTitleVisibility(ui::WindowTitleVisibility::Hidden);
  window.setTitlebarAppearsTransparent(true);
  window.setMovableByWindowBackground(true);

  const ui::Rect bounds = content->bounds();
  ToolWindowLook look;
  // The title sits 30 points below the top, behind the other views; the strip behind it carries the close button.
  auto strip = std::make_unique<ui::TitleBar>(ui::Rect(0, bounds.height() - 30, bounds.width(), 30));
  strip->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::MinYMargin);
  strip->miniaturizeButton()->setHidden(true);
  auto label = ui::TextField::labelWithString(title);
  label->setFrame(ui::Rect(30, 3, bounds.width() - 60, 25));
  label->setDrawsBackground(false);
  label->setTextColor(ui::Color::whiteColor());
  label->setAlignment(ui::TextAlignment::Center);
  label->setFont(ui::Font::systemFontOfSize(14));
  label->setEditable(false);
  label->setBordered(false);
  label->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
  look.titleLabel = strip->addSubview(std::move(label), ui::WindowOrderingMode::Below);
  look.strip = content->addSubview(std::move(strip), ui::WindowOrderingMode::Below, nullptr);
  return look;
}

}  // namespace kit
