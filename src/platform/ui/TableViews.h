#pragma once
// The row and cell views a table shows its rows in.
#include "ImageView.h"
#include "TextField.h"
#include "View.h"

namespace ui {

class TableRowView : public View {
 public:
  explicit TableRowView(const Rect& frame = Rect());
  bool isSelected() const { return selected_; }
  void setSelected(bool s);
  bool isEmphasized = true;

  // The background when not selected, the selection when selected; then the row's cells draw.
  virtual void drawBackgroundInRect(const Rect& dirtyRect, GraphicsContext& ctx) {}
  virtual void drawSelectionInRect(const Rect& dirtyRect, GraphicsContext& ctx);
  void drawRect(const Rect& dirtyRect, GraphicsContext& ctx) override;
  bool isFlipped() const override { return true; }

 private:
  bool selected_ = false;
};

class TableCellView : public View {
 public:
  explicit TableCellView(const Rect& frame = Rect());
  TextField* textField = nullptr;
  ImageView* imageView = nullptr;
  bool isFlipped() const override { return true; }
  // Every table cell logs its clicks before handing them on to the row and the table.
  void mouseDown(const Event& e) override;
};

}  // namespace ui
