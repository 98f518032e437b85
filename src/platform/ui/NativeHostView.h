#pragma once
// A view showing one Qt widget over its bounds: the layer's own panels put Qt's pickers in their windows
// with it. Private to src/platform/ui.
#include "View.h"

namespace ui::detail {

class NativeHostView : public View {
 public:
  explicit NativeHostView(const Rect& frame) : View(frame) {}
  // The widget becomes a child of this view's widget and follows its size.
  void setHostedWidget(QWidget* w);
  QWidget* hostedWidget() const { return hosted_; }
  void setFrame(const Rect& frame) override;
  bool mouseDownCanMoveWindow() const override { return false; }

 private:
  QWidget* hosted_ = nullptr;
};

}  // namespace ui::detail
