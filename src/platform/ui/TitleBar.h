#pragma once
// The title strip of a window without the window manager's frame: a menu button at the left, minimise and
// close buttons at the right, drawn in the window's own style. A press anywhere else on the strip moves the
// window (the window manager's move where it offers one, else the window follows the pointer). The title
// text, where there is one, is a subview the owner adds below the buttons.
#include <memory>

#include "Button.h"
#include "View.h"

namespace ui {

class Menu;

class TitleBar : public View {
 public:
  explicit TitleBar(const Rect& frame);

  Button* menuButton() const { return menuButton_; }
  Button* miniaturizeButton() const { return miniaturizeButton_; }
  Button* closeButton() const { return closeButton_; }

  // The menu the menu button opens below itself (not owned; none hides the button).
  Menu* menu() const { return menu_; }
  void setMenu(Menu* menu);

  // The buttons take their presses; everything else on the strip is the strip's own, for moving.
  View* hitTest(Point pointInSuperview) override;
  void mouseDown(const Event& e) override;

 private:
  Button* addTitleButton(const Rect& frame, const std::string& image, const std::string& hoverImage);
  Button* menuButton_ = nullptr;
  Button* miniaturizeButton_ = nullptr;
  Button* closeButton_ = nullptr;
  Menu* menu_ = nullptr;
};

}  // namespace ui
