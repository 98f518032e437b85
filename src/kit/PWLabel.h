#pragma once
// A text field whose text is centred vertically, with a white caret, that ends its edit on a click elsewhere.
#include <cstdint>

#include "platform/ui/TextField.h"

class PWLabel;

class PWLabelDelegate {
 public:
  virtual ~PWLabelDelegate() = default;
  virtual void labelMouseDownInView(PWLabel&, const ui::Event&) {}
  virtual void labelMouseDownOutView(PWLabel&, const ui::Event&) {}
};

// Draws, edits and selects in a rectangle centred vertically in the bounds.
class PWCenterYTextFieldCell : public ui::TextFieldCell {
 public:
  ui::Rect drawingRectForBounds(const ui::Rect& bounds) const override;
};

class PWLabel : public ui::TextField {
 public:
  PWLabel();
  explicit PWLabel(const ui::Rect& frame);
  explicit PWLabel(const ui::Coder& coder);
  ~PWLabel() override;

  // The label's cell, made by initView.
  PWCenterYTextFieldCell* fieldCell() const { return fieldCell_; }
  // The token of the outside-click monitor while it is installed, else 0.
  uint64_t eventMonitor = 0;
  PWLabelDelegate* mDelegate = nullptr;

  void initView();
  void customizeCursorColor(const ui::Color& color);
  void addLocalMonitor();

  void layout() override;
  bool becomeFirstResponder() override;
  void mouseDown(const ui::Event& e) override;
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;

 private:
  void removeLocalMonitor();
  PWCenterYTextFieldCell* fieldCell_ = nullptr;
};
