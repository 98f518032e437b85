#include "Popover.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

#include "Internal.h"
#include "Screen.h"

namespace ui {

// Hears the popover's window hide (a transient popover hides on an outside click by itself).
class Popover::Delegate : public QObject {
 public:
  explicit Delegate(Popover* p) : popover_(p) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide) popover_->windowHidden();
    return false;
  }

 private:
  Popover* popover_;
};

Popover::Popover() = default;

Popover::~Popover() {
  if (window_) window_->widget()->removeEventFilter(delegate_.get());
  // The controller's view leaves the window before either dies.
  if (controller_ && controller_->isViewLoaded() && controller_->view()->superview())
    controller_->view()->removeFromSuperview();
}

void Popover::setContentViewController(std::unique_ptr<ViewController> c) {
  if (controller_ && controller_->isViewLoaded() && controller_->view()->superview())
    controller_->view()->removeFromSuperview();
  controller_ = std::move(c);
  if (controller_ && contentSize_.width <= 0) contentSize_ = controller_->preferredContentSize;
}

void Popover::setContentSize(Size s) {
  contentSize_ = s;
  if (window_) window_->setContentSize(s);
}

bool Popover::isShown() const { return shown_ && window_ && window_->isVisible(); }

void Popover::showRelativeToRect(const Rect& rect, View* view, RectEdge edge) {
  if (!controller_ || !view || !view->window()) return;
  View* content = controller_->view();
  if (!content) return;
  Size size = contentSize_;
  if (size.width <= 0 || size.height <= 0) size = content->frame().size;
  if (!window_) {
    window_ = std::make_unique<Window>(Rect(0, 0, size.width, size.height), WindowStyleMask::Borderless);
    window_->setOpaque(false);
    window_->setBackgroundColor(Color::clearColor());
    window_->setLevel(WindowLevel::PopUpMenu);
    View* frame = window_->frameView();
    frame->layer()->setCornerRadius(6);
    frame->layer()->setMasksToBounds(true);
    frame->layer()->setBackgroundColor(Color::windowBackgroundColor());
    delegate_ = std::make_unique<Delegate>(this);
    window_->widget()->installEventFilter(delegate_.get());
  }
  // Transient popovers close on a click outside them, as Qt's pop-up windows do.
  Qt::WindowFlags f = window_->widget()->windowFlags();
  const bool popup = behavior != PopoverBehavior::ApplicationDefined;
  f.setFlag(Qt::Popup, popup);
  if (!popup) f |= Qt::Tool | Qt::FramelessWindowHint;
  window_->widget()->setWindowFlags(f);
  if (content != window_->contentView()) window_->setContentView(content);

  // The positioning rectangle on the screen, and the side of it in screen terms.
  const Rect inWindow = view->convertRectToView(rect, nullptr);
  const Rect r = view->window()->convertRectToScreen(inWindow);
  const bool flipped = view->isFlipped();
  const double gap = 2;
  Point o;
  switch (edge) {
    case RectEdge::MinY:
    case RectEdge::MaxY: {
      const bool below = (edge == RectEdge::MinY) != flipped;
      o.x = r.midX() - size.width / 2;
      o.y = below ? r.minY() - gap - size.height : r.maxY() + gap;
      break;
    }
    case RectEdge::MinX:
      o.x = r.minX() - gap - size.width;
      o.y = r.midY() - size.height / 2;
      break;
    case RectEdge::MaxX:
      o.x = r.maxX() + gap;
      o.y = r.midY() - size.height / 2;
      break;
  }
  if (Screen s = view->window()->screen()) {
    const Rect v = s.visibleFrame();
    o.x = std::clamp(o.x, v.minX(), std::max(v.minX(), v.maxX() - size.width));
    o.y = std::clamp(o.y, v.minY(), std::max(v.minY(), v.maxY() - size.height));
  }
  window_->setFrame(Rect(o, size));
  controller_->viewWillAppear();
  shown_ = true;
  window_->makeKeyAndOrderFront();
  controller_->viewDidAppear();
}

void Popover::close() {
  if (!window_ || !shown_) return;
  window_->orderOut();
}

void Popover::windowHidden() {
  if (!shown_) return;
  shown_ = false;
  if (controller_) {
    controller_->viewWillDisappear();
    controller_->viewDidDisappear();
  }
  if (didClose) didClose(*this);
}

}  // namespace ui
