#pragma once
// The host of a drawing canvas: the content view of the float panel and of the whiteboard. It makes its canvas
// (a DrawTouchPointView of its own bounds, its only subview) and passes the pen settings on to it.
#include "annotation/DrawTouchPointView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Weak.h"

class DrawView;

class DrawViewDelegate {
 public:
  virtual ~DrawViewDelegate() = default;
  virtual void drawCallback(DrawView&) {}
};

class DrawView : public ui::ImageView, public DrawTouchPointViewDelegate {
 public:
  explicit DrawView(const ui::Rect& frame);
  explicit DrawView(const ui::Coder& coder);
  ~DrawView() override;

  static std::unique_ptr<DrawView> initWithImage(const ui::Image& image, const ui::Rect& frame, double lineWidth,
                                                 const ui::Color& lineColor);

  double lineWidth = 0;
  ui::OptionalColor strokeColor;
  ui::OptionalColor lineColor;
  bool isEditing() const { return drawView_ && drawView_->isEditing; }
  DrawTouchPointView* drawView() const { return drawView_.get(); }
  int64_t doodleType = 0;
  DrawViewDelegate* delegate = nullptr;  // weak
  bool isCallback = false;

  void addControl();
  void setDoodleType(int64_t type);
  void setLineColor(const ui::OptionalColor& c);
  void setStrokeColor(const ui::OptionalColor& c);
  void setLineWidth(double w);
  void setStrokeWidth(double w);
  void clearScreen();
  void revokeScreen();
  void undoRevokeScreen();
  void eraseSreen();
  bool isHasContent() const;
  float LineWidth() const { return static_cast<float>(lineWidth); }
  const ui::OptionalColor& StrokeColor() const { return strokeColor; }
  const ui::Image* getImage() const { return nullptr; }
  void alterDrawBoardDescLabel(const void*) {}

  void drawCallback(DrawTouchPointView& canvas) override;

 private:
  ui::Weak<DrawTouchPointView> drawView_;
};
