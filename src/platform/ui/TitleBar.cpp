#include "TitleBar.h"

#include <QWidget>
#include <QWindow>

#include "Menu.h"
#include "TrackingArea.h"
#include "Window.h"

namespace ui {

namespace {

constexpr double kButtonSize = 20;

// An image button that shows its hover image while the pointer is over it.
class TitleButton : public Button {
 public:
  TitleButton(const Rect& frame, Image normal, Image hover)
      : Button(frame), normal_(std::move(normal)), hover_(std::move(hover)) {
    setBordered(false);
    setImagePosition(CellImagePosition::ImageOnly);
    setImage(normal_);
    addTrackingArea(std::make_shared<TrackingArea>(
        bounds(), TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways, this));
  }
  void mouseEntered(const Event&) override { setImage(hover_ ? hover_ : normal_); }
  void mouseExited(const Event&) override { setImage(normal_); }

 private:
  Image normal_, hover_;
};

}  // namespace

TitleBar::TitleBar(const Rect& frame) : View(frame) {
  const double y = (frame.size.height - kButtonSize) / 2;
  const double w = frame.size.width;
  menuButton_ = addTitleButton(Rect(8, y, kButtonSize, kButtonSize), "btnTitleMenu_Normal", "btnTitleMenu_On");
  menuButton_->setHidden(true);
  menuButton_->setAction([this](Control&) {
    if (menu_) menu_->popUpMenuPositioningItem(nullptr, Point{0, menuButton_->bounds().size.height}, menuButton_);
  });
  miniaturizeButton_ = addTitleButton(Rect(w - 2 * kButtonSize - 14, y, kButtonSize, kButtonSize),
                                      "btnTitleMinimize_Normal", "btnTitleMinimize_On");
  miniaturizeButton_->setAction([this](Control&) {
    if (Window* win = window()) win->widget()->showMinimized();
  });
  closeButton_ = addTitleButton(Rect(w - kButtonSize - 8, y, kButtonSize, kButtonSize), "btnTitleClose_Normal",
                                "btnTitleClose_On");
  closeButton_->setAction([this](Control&) {
    if (Window* win = window()) win->performClose();
  });
  miniaturizeButton_->setAutoresizingMask(AutoresizingMask::MinXMargin);
  closeButton_->setAutoresizingMask(AutoresizingMask::MinXMargin);
}

Button* TitleBar::addTitleButton(const Rect& frame, const std::string& image, const std::string& hoverImage) {
  return addSubview(std::make_unique<TitleButton>(frame, Image::imageNamed(image), Image::imageNamed(hoverImage)));
}

void TitleBar::setMenu(Menu* menu) {
  menu_ = menu;
  menuButton_->setHidden(menu == nullptr);
}

View* TitleBar::hitTest(Point pointInSuperview) {
  View* hit = View::hitTest(pointInSuperview);
  if (!hit) return nullptr;
  for (Button* b : {menuButton_, miniaturizeButton_, closeButton_})
    if (hit == b) return hit;
  return this;
}

void TitleBar::mouseDown(const Event& e) {
  if (Window* win = window())
    if (QWindow* handle = win->widget()->windowHandle(); handle && handle->startSystemMove()) return;
  // No move by the window manager: the window follows the pointer itself, when it is movable so.
  View::mouseDown(e);
}

}  // namespace ui
