#include "annotation/FloatPanel.h"

#include <QRegion>
#include <QWidget>

#include "annotation/DrawTouchPointView.h"
#include "platform/ui/x11/WindowSystem.h"

FloatPanel::FloatPanel(const ui::Rect& contentRect)
    : ui::Panel(contentRect, ui::WindowStyleMask::Closable | ui::WindowStyleMask::Miniaturizable |
                                 ui::WindowStyleMask::UtilityWindow | ui::WindowStyleMask::NonactivatingPanel) {
  isKeyWindow_ = false;
  setBackgroundColor(ui::Color::clearColor());
  setOpaque(false);
  setLevel(ui::WindowLevel::Shielding);
  setHasShadow(false);
  hidesOnDeactivate = false;
  // No frame and no placement by a window manager: it lies exactly over its screen.
  setBypassesWindowManager(true);
}

FloatPanel::~FloatPanel() {
  if (holdsPointer_) ui::x11::releasePointer();
  if (canvas_) canvas_->drawnRegionChanged = nullptr;
}

void FloatPanel::followCanvas(DrawTouchPointView* canvas) {
  if (canvas_) canvas_->drawnRegionChanged = nullptr;
  canvas_ = canvas;
  if (canvas_) canvas_->drawnRegionChanged = [this](DrawTouchPointView&) { updateShape(); };
  updateShape();
}

void FloatPanel::updateShape() {
  if (ui::Window::compositingManagerRunning()) {
    if (shapeRegion()) clearShapeRegion();
    return;
  }
  std::vector<ui::Rect> visible;
  if (alphaValue() > 0 && canvas_) {
    const double dpr = canvas_->widget() ? canvas_->widget()->devicePixelRatioF() : 1.0;
    const double h = frame().size.height;
    const ui::Point o = canvas_->convertPointToView({0, canvas_->bounds().height()}, nullptr);  // its top left
    for (const QRect& r : canvas_->drawnRegion())
      visible.emplace_back(o.x + r.x() / dpr, o.y - (r.y() + r.height()) / dpr, r.width() / dpr, r.height() / dpr);
    for (const DrawItem& item : canvas_->actionStroks)
      if (item.textBox && !item.textBox->isHidden())
        visible.push_back(item.textBox->convertRectToView(item.textBox->bounds(), nullptr).insetBy(-2, -2));
    (void)h;
  }
  if (shapeRegion() && *shapeRegion() == visible) return;
  setShapeRegion(visible);
}

void FloatPanel::updatePointerHold() {
  const bool hold = !ui::Window::compositingManagerRunning() && isVisible() && !ignoresMouseEvents() &&
                    alphaValue() > 0 && ui::x11::available();
  if (hold) {
    holdsPointer_ = ui::x11::holdPointer(windowNumber());
  } else if (holdsPointer_) {
    ui::x11::releasePointer();
    holdsPointer_ = false;
  }
}

void FloatPanel::setAlphaValue(double alpha) {
  ui::Panel::setAlphaValue(alpha);
  updateShape();
  updatePointerHold();
}

void FloatPanel::setIgnoresMouseEvents(bool ignores) {
  ui::Panel::setIgnoresMouseEvents(ignores);
  updatePointerHold();
}

void FloatPanel::orderFront() {
  ui::Panel::orderFront();
  updateShape();
  updatePointerHold();
}

void FloatPanel::makeKeyAndOrderFront() {
  orderFront();
  makeKeyWindow();
}

void FloatPanel::orderOut() {
  ui::Panel::orderOut();
  updatePointerHold();
}

void FloatPanel::close() {
  ui::Panel::close();
  updatePointerHold();
}
