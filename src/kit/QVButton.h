#pragma once
// The button of every window: a title colour, separate insets for title and image (drawn by QVButtonCell), an
// index for its owner, two hover-fill modes and four mouse callbacks.
//
// A QVButton made with a frame tracks no hover (its fills and hover callbacks never act); one made from a layout
// (ui::Coder) tracks the mouse over the bounds it has then, always, enabled or not.
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/ui/Button.h"

class QVButtonCell : public ui::ButtonCell {
 public:
  ui::OptionalColor textColor() const;
  void setTextColor(ui::OptionalColor c);
  ui::EdgeInsets texteEdgeInsets() const;
  void setTexteEdgeInsets(ui::EdgeInsets i);
  ui::EdgeInsets imageEdgeInsets() const;
  void setImageEdgeInsets(ui::EdgeInsets i);

  // Moves and resizes a rectangle by insets: x + left, y + top, width - (right - left), height - (bottom - top).
  static ui::Rect insetRect(const ui::Rect& r, const ui::EdgeInsets& i);

  ui::Rect drawTitle(const ui::AttributedString& title, const ui::Rect& frame, ui::View& view,
                     ui::GraphicsContext& ctx) override;
  void drawImage(const ui::Image& image, const ui::Rect& frame, ui::View& view, ui::GraphicsContext& ctx) override;

  // The grey of a title without a text colour.
  static ui::Color defaultTextColor() { return ui::Color::rgb255(136, 136, 136); }

 private:
  mutable std::mutex mutex_;  // the three properties are read and written whole from any thread
  ui::OptionalColor textColor_;
  ui::EdgeInsets texteEdgeInsets_;
  ui::EdgeInsets imageEdgeInsets_;
};

class QVButton : public ui::Button {
 public:
  using Block = std::function<void(QVButton& button, const ui::Event& event)>;

  explicit QVButton(const ui::Rect& frame);
  explicit QVButton(const ui::Coder& coder);

  // The cell when it is a QVButtonCell, else none.
  QVButtonCell* qvCell() const { return dynamic_cast<QVButtonCell*>(cell()); }

  ui::View* bgView = nullptr;
  int64_t index = 0;
  const ui::OptionalColor& textColor() const { return textColor_; }
  void setTextColor(ui::OptionalColor c);
  bool isMouseColor = false;
  bool canMouseCustomColor = false;
  const ui::EdgeInsets& texteEdgeInsets() const { return texteEdgeInsets_; }
  void setTexteEdgeInsets(ui::EdgeInsets i);
  const ui::EdgeInsets& imageEdgeInsets() const { return imageEdgeInsets_; }
  void setImageEdgeInsets(ui::EdgeInsets i);
  Block mouseExitedBlock;
  Block mouseEnteredBlock;
  Block mouseUpBlock;  // stored only
  Block mouseDownBlock;

  bool isEntered() const { return isEntered_; }

  void mouseDown(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override;
  void mouseEntered(const ui::Event& e) override;
  void mouseExited(const ui::Event& e) override;
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;

 protected:
  // Decoded from a layout with the given cell (a subclass keeps the layout's own cell).
  QVButton(const ui::Coder& coder, std::unique_ptr<ui::ButtonCell> cell);
  // Made in code by a subclass that tracks the mouse with an area of its own (no hover area here).
  struct OwnTracking {};
  QVButton(const ui::Rect& frame, OwnTracking);

 private:
  void addHoverArea();
  ui::OptionalColor textColor_;
  ui::EdgeInsets texteEdgeInsets_;
  ui::EdgeInsets imageEdgeInsets_;
  bool isEntered_ = false;
};
