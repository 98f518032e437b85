#pragma once
// The shared font panel and font manager. The panel shows the manager's selected font; when the user picks a
// family, a typeface or a size there, the manager runs its action, and the receiver converts its own font:
//
//   auto& fm = ui::FontManager::sharedFontManager();
//   fm.setSelectedFont(font);
//   fm.setAction([this](ui::FontManager& sender) { font = sender.convertFont(font); });
//   ui::FontPanel::sharedFontPanel().setLevel(ui::WindowLevel::Shielding + 4);
//   fm.orderFrontFontPanel();
//
// convertFont changes only what the user changed last (a new size keeps the family, and so on). The panel is a
// ui::Panel of the application: it takes a level and a delegate like any window.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Font.h"

namespace ui {

class Panel;
class WindowDelegate;

class FontManager {
 public:
  static FontManager& sharedFontManager();

  const Font& selectedFont() const { return selected_; }
  // Shows the font in the panel; sends no action.
  void setSelectedFont(const Font& font, bool isMultiple = false);
  void setAction(std::function<void(FontManager& sender)> action) { action_ = std::move(action); }
  // The font with the user's last change applied.
  Font convertFont(const Font& font) const;
  void orderFrontFontPanel();

  // What the panel reports; each runs the action.
  void userChoseFamily(const std::string& family);
  void userChoseWeight(FontWeight weight);
  void userChoseSize(double size);

 private:
  FontManager() = default;
  enum class Change { None, Family, Weight, Size };
  void changed(Change c);
  Font selected_ = Font::systemFontOfSize(Font::systemFontSize());
  Change last_ = Change::None;
  std::function<void(FontManager&)> action_;
};

class FontPanel {
 public:
  static FontPanel& sharedFontPanel();
  static bool sharedFontPanelExists();

  int level() const;
  void setLevel(int level);
  void setDelegate(WindowDelegate* d);
  // The panel's window (made on first use).
  Panel& window();
  void orderFront();
  void makeKeyAndOrderFront() { orderFront(); }
  void close();
  bool isVisible() const;
  // Shows the font in the panel's lists.
  void setPanelFont(const Font& font);

  // The typefaces the panel offers, by weight, and the sizes of its size list.
  static const std::vector<std::pair<std::string, FontWeight>>& typefaces();
  static const std::vector<double>& sizes();

 private:
  FontPanel();
  ~FontPanel();
  void build();
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace ui
