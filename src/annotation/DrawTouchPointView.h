#pragma once
// The drawing canvas: it takes the mouse, keeps the drawn items (stroke records and text boxes) in a done list
// with a redo list beside it, and replays them all at every drawing pass into a layer of its own, so that an
// eraser line clears only the canvas, never what the window draws below it. A drag repaints only the rectangle
// the stroke changed.
#include <QImage>
#include <QRegion>
#include <functional>
#include <memory>
#include <vector>

#include "annotation/DWStroke.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class DrawTouchPointView;

class DrawTouchPointViewDelegate {
 public:
  virtual ~DrawTouchPointViewDelegate() = default;
  virtual void drawCallback(DrawTouchPointView& canvas) = 0;
};

// One entry of the done or redo list: a stroke record or a text box.
struct DrawItem {
  std::shared_ptr<DWStroke> stroke;
  std::shared_ptr<ui::TextField> textBox;
  bool isTextBox() const { return textBox != nullptr; }
};

class DrawTouchPointView : public ui::View, public ui::TextFieldDelegate {
 public:
  explicit DrawTouchPointView(const ui::Rect& frame);
  ~DrawTouchPointView() override;

  bool isEditing = false;
  std::vector<DrawItem> actionStroks;
  std::vector<DrawItem> redoActionStroks;
  ui::BezierPath textbordpath;
  ui::Point touchupCurrentPoint() const { return touchupCurrentPoint_; }
  bool canDrawLine() const { return canDrawLine_; }
  void setCanDrawLine(bool canDrawLine);
  int64_t doodleType() const { return doodleType_; }
  void setDoodleType(int64_t type);
  DrawTouchPointViewDelegate* delegate = nullptr;  // weak
  bool isEarse() const { return isEarse_; }
  void setIsEarse(bool isEarse);
  ui::OptionalColor lineColor = ui::Color::redColor();
  double lineWidth = 0;
  std::optional<ui::Font> font;

  void setLineColor(ui::OptionalColor c) { lineColor = std::move(c); }
  void setLineWidth(double w) { lineWidth = w; }
  void setFont(std::optional<ui::Font> f) { font = std::move(f); }
  void setIsEditing(bool e) { isEditing = e; }
  void setStrokeColor(const ui::OptionalColor& color);
  void setStrokeWidth(double width) { setLineWidth(width); }
  void eraseSreen();
  void revokeScreen();
  void undoRevokeScreen();
  void clearScreen();
  void addText(ui::Point p);
  static QPainterPath pathRefFromText(const std::string& text, const ui::Color& color, const ui::Font& font);
  QImage snapsHotView();

  // Where the canvas is not fully transparent, in the view's widget pixels (origin top left), kept up to date
  // by every drawing pass; the owner hears of each change (a see-through window without a compositing
  // manager is shaped to it).
  const QRegion& drawnRegion() const { return drawnRegion_; }
  std::function<void(DrawTouchPointView&)> drawnRegionChanged;

  void mouseDown(const ui::Event& e) override;
  void mouseDragged(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override;
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;
  void controlTextDidChange(ui::TextField& field) override;
  void controlTextDidBeginEditing(ui::TextField& field) override;

 private:
  // Commits the open text box; answers whether one was committed.
  bool commitOpenTextBox();
  void leaveFirstResponder();
  void takeOutOfCanvas(const DrawItem& item);
  void redrawStroke(const DWStroke& stroke, const ui::Rect& before);
  void paintLayer(const ui::Rect& dirty);
  void updateDrawnRegion(const QRect& pixels);
  bool isClear(const ui::OptionalColor& c) const;

  QPainterPath* currentPath_ = nullptr;  // the path of currentStroke_, which owns it
  std::shared_ptr<DWStroke> currentStroke_;
  float oldLineWidth_ = 0;
  ui::OptionalColor oldLineColor_;
  bool penSaved_ = false;
  bool colorJustSet_ = false;
  ui::Point touchupCurrentPoint_;
  bool canDrawLine_ = false;
  int64_t doodleType_ = 0;
  bool isEarse_ = false;
  std::vector<std::shared_ptr<ui::TextField>> hiddenBoxes_;  // committed empty boxes: hidden subviews
  QImage layer_;
  QRegion drawnRegion_;
};
