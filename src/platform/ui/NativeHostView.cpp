#include "NativeHostView.h"

#include <QWidget>

namespace ui::detail {

void NativeHostView::setHostedWidget(QWidget* w) {
  hosted_ = w;
  if (!w) return;
  w->setParent(hostWidget());
  w->setGeometry(0, 0, hostWidget()->width(), hostWidget()->height());
  w->show();
}

void NativeHostView::setFrame(const Rect& frame) {
  View::setFrame(frame);
  if (hosted_) hosted_->setGeometry(0, 0, hostWidget()->width(), hostWidget()->height());
}

}  // namespace ui::detail
