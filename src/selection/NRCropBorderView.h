#pragma once
// The frame of a selection: a dashed line just outside the selected rectangle and eight round handles, and the
// cursor that tells what a press will do. Its owner makes its frame the selection grown by 6 points on every
// side; presses, drags and releases go on to the superview, which moves and resizes.
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

class NRCropBorderView : public ui::View {
 public:
  explicit NRCropBorderView(const ui::Rect& frame);
  ~NRCropBorderView() override;

  const ui::Color& borderColor() const { return borderColor_; }
  void setBorderColor(const ui::Color& c);
  bool hideHandleRect() const { return hideHandleRect_; }
  void setHideHandleRect(bool hide);

  // Whether a point of the border's coordinates lies in a handle (as of the last tracking update).
  bool isInResizeRect(ui::Point p) const;

  // The eight 10 x 10 handle rectangles of a w x h border, bottom-left first, counter-clockwise; and the 6 x 6
  // centres drawn in white.
  static std::vector<ui::Rect> handleRects(double w, double h);
  static std::vector<ui::Rect> smallHandleRects(double w, double h);
  // The dashed line's rectangle.
  static ui::Rect dashRect(double w, double h) { return ui::Rect(5, 5, w - 10, h - 10); }

  void updateTrackingAreas() override;
  void resetCursorRects() override;
  void mouseEntered(const ui::Event& e) override;
  void mouseExited(const ui::Event& e) override;
  void mouseDown(const ui::Event& e) override;
  void mouseDragged(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override;
  void mouseMoved(const ui::Event& e) override {}
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;

  // The cursor for a point of the border's coordinates (none outside handles and the move area).
  const ui::Cursor* cursorForPoint(ui::Point p) const;
  bool beDragging() const { return beDragging_; }

 private:
  ui::Color borderColor_;
  bool hideHandleRect_ = false;
  std::vector<ui::Rect> handleTrackRectArray_;
  ui::Rect contentTrackRect_;
  bool beDragging_ = false;
};
