#pragma once
// A view that marks mouse clicks with dots and the drags between them with lines, wiped at the release.
#include <QImage>

#include "platform/ui/View.h"

class PanelView : public ui::View {
 public:
  explicit PanelView(const ui::Rect& frame);

  bool isCursorClick = false;
  ui::Point cursorCenter;
  uint64_t cursorRadius = 20;

  void drawCircleAtPoint(ui::Point p);
  void drawLineFromPoint(ui::Point a, ui::Point b);
  const QImage& image() const { return image_; }

  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;
  void mouseDown(const ui::Event& e) override;
  void mouseDragged(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override;

 private:
  QImage emptyImage(ui::Size size) const;
  ui::Color color_ = ui::Color::blueColor();
  QImage image_;
  ui::Point lastLocation_;
  uint64_t radius_ = 2;
};
