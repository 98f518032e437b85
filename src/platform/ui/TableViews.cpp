#include "TableViews.h"

#include "platform/foundation/Log.h"

namespace ui {

TableRowView::TableRowView(const Rect& frame) : View(frame) {}

void TableRowView::setSelected(bool s) {
  selected_ = s;
  setNeedsDisplay();
}

void TableRowView::drawSelectionInRect(const Rect& dirtyRect, GraphicsContext& ctx) {
  ctx.fillRect(dirtyRect, isEmphasized ? Color::selectedTextBackgroundColor() : Color(0.86, 0.86, 0.86));
}

void TableRowView::drawRect(const Rect& dirtyRect, GraphicsContext& ctx) {
  drawBackgroundInRect(dirtyRect, ctx);
  if (selected_) drawSelectionInRect(dirtyRect, ctx);
}

TableCellView::TableCellView(const Rect& frame) : View(frame) {}

void TableCellView::mouseDown(const Event& e) {
  foundation::consoleLog("__func__:%s", "-[NSTableCellView(Click) mouseDown:]");
  View::mouseDown(e);
}

}  // namespace ui
