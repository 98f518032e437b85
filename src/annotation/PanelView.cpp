#include "annotation/PanelView.h"

#include <QPainter>
#include <cmath>

#include "platform/ui/Screen.h"
#include "state/TZLog.h"

namespace {

ui::Size mainScreenSize() {
  if (auto s = ui::Screen::mainScreen()) return s->frame().size;
  return {};
}

}  // namespace

PanelView::PanelView(const ui::Rect& frame) : ui::View(frame) { image_ = emptyImage(frame.size); }

QImage PanelView::emptyImage(ui::Size size) const {
  QImage image(std::max(1, static_cast<int>(size.width)), std::max(1, static_cast<int>(size.height)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void PanelView::drawCircleAtPoint(ui::Point p) {
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::Antialiasing);
  // The image is drawn upright: its rows run down from the top.
  const double h = image_.height();
  if (isCursorClick) {
    painter.setPen(QPen(ui::Color::rgb255(56, 116, 175).toQColor(), 3));
    const double r = static_cast<double>(cursorRadius);
    painter.drawEllipse(QRectF(cursorCenter.x - r, h - cursorCenter.y - r, 2 * r, 2 * r));
  } else {
    painter.setPen(QPen(Qt::red, 1));
    const double r = static_cast<double>(radius_);
    painter.drawEllipse(QRectF(p.x - r, h - p.y - r, 2 * r, 2 * r));
  }
}

void PanelView::drawLineFromPoint(ui::Point a, ui::Point b) {
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::Antialiasing);
  const double h = image_.height();
  painter.setPen(QPen(color_.toQColor(), 2.0 * static_cast<double>(radius_)));
  painter.drawLine(QPointF(a.x, h - a.y), QPointF(b.x, h - b.y));
}

void PanelView::drawRect(const ui::Rect&, ui::GraphicsContext& ctx) {
  TZLog::showMessage("-[PanelView drawRect:]", 55);
  const ui::Size s = mainScreenSize();
  ctx.drawImage(ui::Image::fromQImage(image_), ui::Rect(0, 0, s.width, s.height));
  TZLog::showMessage("-[PanelView drawRect:]", 57);
}

void PanelView::mouseDown(const ui::Event& e) {
  lastLocation_ = convertPointFromView(e.locationInWindow, nullptr);
  drawCircleAtPoint(lastLocation_);
}

void PanelView::mouseDragged(const ui::Event& e) {
  const ui::Point q = convertPointFromView(e.locationInWindow, nullptr);
  drawCircleAtPoint(q);
  drawLineFromPoint(lastLocation_, q);
  const double r = static_cast<double>(radius_);
  setNeedsDisplayInRect(ui::Rect(std::trunc(std::min(lastLocation_.x, q.x) - r), std::trunc(std::min(lastLocation_.y, q.y) - r),
                                 std::trunc(2 * r + std::fabs(q.x - lastLocation_.x)),
                                 std::trunc(2 * r + std::fabs(q.y - lastLocation_.y))));
  lastLocation_ = q;
}

void PanelView::mouseUp(const ui::Event&) {
  image_ = emptyImage(mainScreenSize());
  setNeedsDisplay();
}
