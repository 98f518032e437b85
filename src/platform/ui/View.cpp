#include "View.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <deque>

#include "Internal.h"
#include "Window.h"
#include "platform/foundation/NotificationCenter.h"

namespace ui {
namespace {

int roundEdge(double v) { return static_cast<int>(std::lround(v)); }

// Deletes a removed view that nobody added again when Qt deletes it.
class Disposal : public QObject {
 public:
  explicit Disposal(View* v) : view_(v) {}
  ~Disposal() override {
    if (View* v = view_.get(); v && v->isDisposing()) delete v;
  }

 private:
  Weak<View> view_;
};

}  // namespace

View::View(const Rect& frame) : frame_(frame), widget_(new detail::ViewWidget(this)) {
  widget_->hide();
  placeWidget();
}

View::View(const Coder& coder) : View(coder.frame) {
  tag_ = coder.tag;
  hidden_ = coder.hidden;
  if (!coder.toolTip.empty()) setToolTip(coder.toolTip);
}

View::~View() {
  clearLifeToken();
  if (superview_) detachFromSuperview();
  std::vector<View*> subs;
  subs.swap(subviews_);
  // Every subview lets go of this view first: one dying may touch a sibling, or own one.
  std::vector<Weak<View>> alive;
  for (View* v : subs) {
    v->superview_ = nullptr;
    alive.emplace_back(v);
  }
  for (Weak<View>& w : alive) {
    View* v = w.get();
    if (!v) continue;
    if (v->ownedBySuperview_) {
      v->ownedBySuperview_ = false;
      delete v;
    } else {
      v->widget_->hide();
      v->widget_->setParent(nullptr);
    }
  }
  for (auto& a : trackingAreas_) a->view_ = nullptr;
  if (layer_) layer_->view_ = nullptr;
  widget_->detachView();
  detail::disposeWidget(widget_);
}

QWidget* View::widget() const { return widget_; }
QWidget* View::hostWidget() const { return widget_; }

// ---------------------------------------------------------------- geometry

void View::setFrame(const Rect& frame) {
  const Rect old = frame_;
  frame_ = frame;
  const bool resized = old.size != frame.size;
  if (resized) {
    if (autoresizesSubviews) resizeSubviewsWithOldSize(old.size);
    placeSubviewWidgets();
    setNeedsLayout(true);
  }
  placeWidget();
  if (resized || old.origin != frame.origin) geometryChanged();
}

void View::setFrameOrigin(Point origin) { setFrame(Rect(origin, frame_.size)); }
void View::setFrameSize(Size size) { setFrame(Rect(frame_.origin, size)); }

void View::setBoundsOrigin(Point origin) {
  if (boundsOrigin_ == origin) return;
  boundsOrigin_ = origin;
  placeSubviewWidgets();
  setNeedsDisplay();
  geometryChanged();
  if (postsBoundsChangedNotifications)
    foundation::NotificationCenter::defaultCenter().postNotification(ViewBoundsDidChangeNotification, this);
}

void View::setFlipped(bool flipped) {
  if (flipped_ == flipped) return;
  flipped_ = flipped;
  placeSubviewWidgets();
  setNeedsDisplay();
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
  const auto subs = subviews_;
  for (View* v : subs) v->resizeWithOldSuperviewSize(oldSize);
}

void View::resizeWithOldSuperviewSize(Size oldSize) {
  using namespace AutoresizingMask;
  const uint32_t m = autoresizingMask_;
  if (!superview_ || m == NotSizable) return;
  const Size now = superview_->frame_.size;
  Rect f = frame_;
  auto share = [](double delta, bool a, bool b, bool c, double* pa, double* pb) {
    int n = int(a) + int(b) + int(c);
    if (n == 0) return;
    double s = delta / n;
    if (a) *pa += s;
    if (b) *pb += s;
  };
  share(now.width - oldSize.width, m & MinXMargin, m & WidthSizable, m & MaxXMargin, &f.origin.x, &f.size.width);
  share(now.height - oldSize.height, m & MinYMargin, m & HeightSizable, m & MaxYMargin, &f.origin.y,
        &f.size.height);
  if (f != frame_) setFrame(f);
}

void View::placeWidget() {
  const double w = std::max(0.0, frame_.size.width), h = std::max(0.0, frame_.size.height);
  if (!superview_) {
    widget_->resize(roundEdge(w), roundEdge(h));
    return;
  }
  const View* s = superview_;
  const double x = frame_.origin.x - s->boundsOrigin_.x;
  const double y = frame_.origin.y - s->boundsOrigin_.y;
  const double top = s->isFlipped() ? y : s->frame_.size.height - (y + h);
  const int left = roundEdge(x), qtTop = roundEdge(top);
  widget_->setGeometry(left, qtTop, roundEdge(x + w) - left, roundEdge(top + h) - qtTop);
}

void View::placeSubviewWidgets() {
  for (View* v : subviews_) v->placeWidget();
}

void View::geometryChanged() {
  // Areas and cursor rectangles are in the view's own coordinates: only this view's can change. Subviews
  // that the change resizes are told through their own setFrame.
  applyMaskToWidget();
  updateTrackingAreas();
  if (!cursorRects_.empty() || window()) {
    discardCursorRects();
    resetCursorRects();
  }
}

namespace {

// A point of `v`'s own coordinates in its superview's (or, for a root view, the window's).
Point toSuperview(const View& v, Point p, Point boundsOrigin) {
  const Rect& f = v.frame();
  const double qx = p.x - boundsOrigin.x;
  const double qy = p.y - boundsOrigin.y;
  const double fromBottom = v.isFlipped() ? f.size.height - qy : qy;
  const View* s = v.superview();
  if (s && s->isFlipped()) return Point{f.origin.x + qx, f.origin.y + f.size.height - fromBottom};
  return Point{f.origin.x + qx, f.origin.y + fromBottom};
}

Point fromSuperview(const View& v, Point s, Point boundsOrigin) {
  const Rect& f = v.frame();
  const View* sup = v.superview();
  const double qx = s.x - f.origin.x;
  const double fromBottom = (sup && sup->isFlipped()) ? f.origin.y + f.size.height - s.y : s.y - f.origin.y;
  const double qy = v.isFlipped() ? f.size.height - fromBottom : fromBottom;
  return Point{qx + boundsOrigin.x, qy + boundsOrigin.y};
}

Point toWindow(const View* v, Point p) {
  while (v) {
    p = toSuperview(*v, p, v->bounds().origin);
    v = v->superview();
  }
  return p;
}

// Root first, without a list: the recursion is as deep as the view.
Point fromWindow(const View* v, Point p) {
  if (!v) return p;
  return fromSuperview(*v, fromWindow(v->superview(), p), v->bounds().origin);
}

Rect normalized(Point a, Point b) {
  return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

}  // namespace

Point View::pointFromSuperview(Point p) const { return fromSuperview(*this, p, boundsOrigin_); }

Point View::convertPointFromView(Point p, const View* from) const {
  const Point w = from ? toWindow(from, p) : p;
  return fromWindow(this, w);
}

Point View::convertPointToView(Point p, const View* to) const {
  const Point w = toWindow(this, p);
  return to ? fromWindow(to, w) : w;
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
  return normalized(convertPointFromView(Point{r.minX(), r.minY()}, from),
                    convertPointFromView(Point{r.maxX(), r.maxY()}, from));
}

Rect View::convertRectToView(const Rect& r, const View* to) const {
  return normalized(convertPointToView(Point{r.minX(), r.minY()}, to),
                    convertPointToView(Point{r.maxX(), r.maxY()}, to));
}

Rect View::visibleRect() const {
  Rect r = convertRectToView(bounds(), nullptr);
  for (const View* a = superview_; a; a = a->superview_) r = r.intersection(a->convertRectToView(a->bounds(), nullptr));
  if (r.isEmpty()) return Rect();
  return convertRectFromView(r, nullptr);
}

View* View::hitTest(Point pointInSuperview) {
  if (hidden_) return nullptr;
  const bool superFlipped = superview_ && superview_->isFlipped();
  if (!frame_.containsPoint(pointInSuperview, superFlipped)) return nullptr;
  const Point local = fromSuperview(*this, pointInSuperview, boundsOrigin_);
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
    if (View* hit = (*it)->hitTest(local)) return hit;
  return this;
}

// ---------------------------------------------------------------- hierarchy

Window* View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  return v->window_;
}

void View::addSubview(View* view, WindowOrderingMode place, View* relativeTo) {
  insertSubview(view, false, place, relativeTo);
}

void View::insertSubview(View* view, bool owned, WindowOrderingMode place, View* relativeTo) {
  if (!view || view == this || isDescendantOf(view)) return;
  auto insertAt = [&] {
    auto rel = relativeTo ? std::find(subviews_.begin(), subviews_.end(), relativeTo) : subviews_.end();
    if (place == WindowOrderingMode::Below)
      subviews_.insert(rel == subviews_.end() ? subviews_.begin() : rel, view);
    else
      subviews_.insert(rel == subviews_.end() ? subviews_.end() : rel + 1, view);
  };
  if (view->superview_ == this) {
    subviews_.erase(std::find(subviews_.begin(), subviews_.end(), view));
    insertAt();
    restackSubviewWidget(view);
    return;
  }
  const bool keepOwned = owned || view->ownedBySuperview_ || view->disposing_;
  view->disposing_ = false;
  if (view->superview_) view->detachFromSuperview();
  Window* oldWindow = view->window();
  Window* newWindow = window();
  view->viewWillMoveToSuperview(this);
  if (oldWindow != newWindow) view->viewWillMoveToWindow(newWindow);
  view->superview_ = this;
  view->ownedBySuperview_ = keepOwned;
  insertAt();
  view->widget_->setParent(widget_);
  view->placeWidget();
  if (!view->hidden_) view->widget_->show();
  restackSubviewWidget(view);
  view->viewDidMoveToSuperview();
  if (oldWindow != newWindow) view->propagateWindow(oldWindow, newWindow);
}

void View::restackSubviewWidget(View* view) {
  // Only the inserted widget moves: on top, or just under the subview that follows it.
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  if (it + 1 == subviews_.end())
    view->widget_->raise();
  else
    view->widget_->stackUnder((*(it + 1))->widget_);
}

void View::detachFromSuperview() {
  View* s = superview_;
  if (!s) return;
  Window* oldWindow = window();
  viewWillMoveToSuperview(nullptr);
  if (oldWindow) viewWillMoveToWindow(nullptr);
  if (auto it = std::find(s->subviews_.begin(), s->subviews_.end(), this); it != s->subviews_.end())
    s->subviews_.erase(it);
  superview_ = nullptr;
  ownedBySuperview_ = false;
  widget_->hide();
  widget_->setParent(nullptr);
  viewDidMoveToSuperview();
  if (oldWindow) propagateWindow(oldWindow, nullptr);
}

void View::removeFromSuperview() {
  if (!superview_) return;
  const bool owned = ownedBySuperview_;
  detachFromSuperview();
  if (owned) {
    // Kept until control is back in the loop that runs now, so that a view may remove itself from inside its
    // own handlers; a modal, menu or tracking loop started meanwhile does not delete it (Qt's deferred delete).
    disposing_ = true;
    (new Disposal(this))->deleteLater();
  }
}

std::unique_ptr<View> View::takeFromSuperview() {
  if (!superview_) return nullptr;
  const bool owned = ownedBySuperview_;
  detachFromSuperview();
  return owned ? std::unique_ptr<View>(this) : nullptr;
}

void View::propagateWindow(Window* oldWindow, Window* newWindow) {
  std::deque<View*> q{this};
  while (!q.empty()) {
    View* v = q.front();
    q.pop_front();
    if (v != this) {
      v->viewWillMoveToWindow(newWindow);
    }
    for (auto& a : v->trackingAreas_) {
      a->inside_ = (a->options_ & TrackingArea::AssumeInside) != 0;
      if (a->inside_ && newWindow) newWindow->noteAreaInside(a);
    }
    v->viewDidMoveToWindow();
    if (newWindow) {
      v->updateTrackingAreas();
      v->discardCursorRects();
      v->resetCursorRects();
      v->setNeedsLayout(true);
    }
    for (View* c : v->subviews_) q.push_back(c);
  }
}

bool View::isDescendantOf(const View* ancestor) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == ancestor) return true;
  return false;
}

View* View::viewWithTag(long tag) {
  std::deque<View*> q{this};
  while (!q.empty()) {
    View* v = q.front();
    q.pop_front();
    if (v->tag() == tag) return v;
    for (View* c : v->subviews_) q.push_back(c);
  }
  return nullptr;
}

Responder* View::nextResponder() const {
  if (superview_) return superview_;
  return window_;
}

// ---------------------------------------------------------------- look

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  if (superview_) widget_->setVisible(!hidden);
}

bool View::isHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v; v = v->superview_)
    if (v->hidden_) return true;
  return false;
}

void View::setAlphaValue(double alpha) {
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  const double a = alpha_ * (layer_ ? layer_->presentationOpacity() : 1.0);
  if (a >= 1.0) {
    widget_->setGraphicsEffect(nullptr);
  } else {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget_->graphicsEffect());
    if (!effect) {
      effect = new QGraphicsOpacityEffect(widget_);
      widget_->setGraphicsEffect(effect);
    }
    effect->setOpacity(a);
  }
}

void View::setWantsLayer(bool wants) {
  wantsLayer_ = wants;
  if (wants && !layer_) {
    layer_ = std::make_unique<Layer>();
    layer_->view_ = this;
  }
}

Layer* View::layer() {
  if (!layer_) setWantsLayer(true);
  return layer_.get();
}

void View::applyMaskToWidget() {
  if (layer_ && layer_->masksToBounds() && layer_->cornerRadius() > 0) {
    QPainterPath path;
    const double r = layer_->cornerRadius();
    path.addRoundedRect(QRectF(0, 0, widget_->width(), widget_->height()), r, r);
    widget_->setMask(QRegion(path.toFillPolygon().toPolygon()));
  } else if (!widget_->mask().isEmpty()) {
    widget_->clearMask();
  }
}

void View::setNeedsDisplay(bool needs) {
  if (needs) widget_->update();
}

void View::setNeedsDisplayInRect(const Rect& r) {
  const Rect w = isFlipped() ? r.offsetBy(-boundsOrigin_.x, -boundsOrigin_.y)
                             : Rect(r.origin.x - boundsOrigin_.x, frame_.size.height - (r.maxY() - boundsOrigin_.y),
                                    r.size.width, r.size.height);
  widget_->update(detail::toQRect(w.integral()));
}

void View::display() { widget_->repaint(); }

void View::setToolTip(const std::string& tip) {
  toolTip_ = tip;
  widget_->setToolTip(QString::fromStdString(tip));
}

void View::setNeedsLayout(bool needs) {
  if (!needs) {
    needsLayout_ = false;
    return;
  }
  if (needsLayout_) return;
  needsLayout_ = true;
  Weak<View> weak(this);
  detail::postToMainLoop([weak] {
    if (View* v = weak.get()) v->layoutSubtreeIfNeeded();
  });
}

void View::layoutSubtreeIfNeeded() {
  if (needsLayout_) {
    needsLayout_ = false;
    layout();
  }
  const auto subs = subviews_;
  Weak<View> self(this);
  for (View* v : subs) {
    if (!self) return;
    if (std::find(subviews_.begin(), subviews_.end(), v) != subviews_.end()) v->layoutSubtreeIfNeeded();
  }
}

void View::paintView(const Rect& dirtyRect) {
  painting_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{painting_};
  QPainter painter(widget_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF all(0, 0, frame_.size.width, frame_.size.height);
  if (layer_) {
    if (const double turn = layer_->presentationRotation(); turn != 0) {
      // Counter-clockwise in the design's y-up terms is clockwise-negative on Qt's y-down painter.
      const Point a = layer_->anchorPoint();
      const double ax = a.x * all.width(), ay = (1 - a.y) * all.height();
      painter.translate(ax, ay);
      painter.rotate(-turn * 180.0 / M_PI);
      painter.translate(-ax, -ay);
    }
  }
  QPainterPath shape;
  const double radius = layer_ ? layer_->cornerRadius() : 0;
  if (radius > 0)
    shape.addRoundedRect(all, radius, radius);
  else
    shape.addRect(all);
  if (layer_ && layer_->backgroundColor()) painter.fillPath(shape, layer_->backgroundColor()->toQColor());
  painter.save();
  if (layer_ && layer_->masksToBounds()) painter.setClipPath(shape, Qt::IntersectClip);
  {
    GraphicsContext ctx(painter, frame_.size.height, isFlipped());
    ctx.translate(-boundsOrigin_.x, -boundsOrigin_.y);
    ctx.saveGraphicsState();
    if (layer_ && layer_->mask()) ctx.clipToPath(layer_->mask()->path());
    drawRect(dirtyRect, ctx);
    if (layer_) {
      for (const auto& sub : layer_->sublayers())
        if (sub.get() != layer_->mask().get()) sub->drawContent(ctx);
    }
    ctx.restoreGraphicsState();
  }
  painter.restore();
  if (layer_ && layer_->borderWidth() > 0) {
    const double bw = layer_->borderWidth();
    QPainterPath border;
    const QRectF inner = all.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    if (radius > 0)
      border.addRoundedRect(inner, std::max(0.0, radius - bw / 2), std::max(0.0, radius - bw / 2));
    else
      border.addRect(inner);
    QPen pen(layer_->borderColor().toQColor(), bw);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(border, pen);
  }
}

// ---------------------------------------------------------------- tracking and cursors

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
  if (!area) return;
  area->view_ = this;
  area->inside_ = false;
  Window* w = window();
  if (area->options_ & TrackingArea::AssumeInside) {
    area->inside_ = true;
  } else if (auto mouse = w ? w->lastKnownMouseLocation() : std::nullopt) {
    // Where the window last saw the pointer: no round trip to the display per area.
    const Point p = convertPointFromView(*mouse, nullptr);
    const Rect r = (area->options_ & TrackingArea::InVisibleRect) ? visibleRect() : area->rect_;
    area->inside_ = w->isVisible() && r.containsPoint(p, isFlipped());
  }
  if (w && area->inside_) w->noteAreaInside(area);
  trackingAreas_.push_back(std::move(area));
}

void View::removeTrackingArea(const TrackingArea* area) {
  auto it = std::find_if(trackingAreas_.begin(), trackingAreas_.end(),
                         [&](const std::shared_ptr<TrackingArea>& a) { return a.get() == area; });
  if (it != trackingAreas_.end()) {
    (*it)->view_ = nullptr;
    trackingAreas_.erase(it);
  }
}

void View::addCursorRect(const Rect& r, const Cursor& cursor) { cursorRects_.push_back({r, cursor}); }
void View::discardCursorRects() { cursorRects_.clear(); }

const Cursor* View::cursorAtPoint(Point p) const {
  for (auto it = cursorRects_.rbegin(); it != cursorRects_.rend(); ++it)
    if (it->rect.containsPoint(p, isFlipped())) return &it->cursor;
  return nullptr;
}

}  // namespace ui
