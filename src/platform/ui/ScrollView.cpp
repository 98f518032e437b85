#include "ScrollView.h"

#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "Internal.h"

namespace ui {
namespace {

constexpr double kBar = 12;

}  // namespace

ClipView::ClipView(const Rect& frame) : View(frame) {}

void ClipView::setDocumentView(View* v) {
  if (document_ == v) return;
  if (document_ && document_ != v) document_->removeFromSuperview();
  document_ = v;
  if (v) {
    addSubview(v);
    setBoundsOrigin(constrainBoundsOrigin(Point{v->frame().minX(), v->frame().minY()}));
  }
}

Rect ClipView::documentRect() const { return document_ ? document_->frame() : Rect(); }

Point ClipView::constrainBoundsOrigin(Point p) const {
  const Rect d = documentRect();
  const Size s = frame().size;
  const double maxX = std::max(d.minX(), d.maxX() - s.width);
  const double maxY = std::max(d.minY(), d.maxY() - s.height);
  return Point{std::clamp(p.x, d.minX(), maxX), std::clamp(p.y, d.minY(), maxY)};
}

void ClipView::scrollToPoint(Point p) {
  const Point c = constrainBoundsOrigin(p);
  if (c == bounds().origin) return;
  setBoundsOrigin(c);
  if (onScroll) onScroll();
}

void ClipView::drawRect(const Rect& dirty, GraphicsContext& ctx) {
  if (drawsBackground) ctx.fillRect(bounds(), backgroundColor);
}

void ClipView::scrollWheel(const Event& e) {
  if (!document_) return;
  Point o = bounds().origin;
  // Wheel deltas grow as the content should move down (towards the document's top in an unflipped document).
  o.x -= e.deltaX;
  o.y += isFlipped() ? -e.deltaY : e.deltaY;
  scrollToPoint(o);
}

// ---------------------------------------------------------------- ScrollView

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  clip_ = addSubview(std::make_unique<ClipView>(Rect(0, 0, frame.size.width, frame.size.height)));
  clip_->onScroll = [this] { reflectScrolledClipView(); };
  vbar_ = new QScrollBar(Qt::Vertical, widget());
  hbar_ = new QScrollBar(Qt::Horizontal, widget());
  vbar_->hide();
  hbar_->hide();
  QObject::connect(vbar_, &QScrollBar::valueChanged, [this](int) { scrollBarMoved(); });
  QObject::connect(hbar_, &QScrollBar::valueChanged, [this](int) { scrollBarMoved(); });
  tile();
}

ScrollView::ScrollView(const Coder& coder) : ScrollView(coder.frame) {
  setTag(coder.tag);
  setHidden(coder.hidden);
}

ScrollView::~ScrollView() {
  clearLifeToken();
  clip_->onScroll = nullptr;
}

void ScrollView::setDocumentView(std::unique_ptr<View> view) {
  View* raw = view.release();
  if (!raw) return;
  clip_->addSubview(std::unique_ptr<View>(raw));
  clip_->setDocumentView(raw);
  tile();
}

void ScrollView::setDocumentView(View* view) {
  clip_->setDocumentView(view);
  tile();
}

void ScrollView::setHasVerticalScroller(bool h) {
  hasV_ = h;
  tile();
}
void ScrollView::setHasHorizontalScroller(bool h) {
  hasH_ = h;
  tile();
}
void ScrollView::setAutohidesScrollers(bool a) {
  autohide_ = a;
  tile();
}
void ScrollView::setBorderType(BorderType b) {
  border_ = b;
  tile();
  setNeedsDisplay();
}
void ScrollView::setDrawsBackground(bool d) {
  clip_->drawsBackground = d;
  clip_->setNeedsDisplay();
}
void ScrollView::setBackgroundColor(const Color& c) {
  clip_->backgroundColor = c;
  clip_->setNeedsDisplay();
}

void ScrollView::setFrame(const Rect& frame) {
  View::setFrame(frame);
  tile();
}

void ScrollView::tile() {
  const double inset = border_ == BorderType::NoBorder ? 0 : 1;
  const Rect b = bounds().insetBy(inset, inset);
  const Rect d = clip_->documentRect();
  bool showV = hasV_, showH = hasH_;
  if (autohide_) {
    showV = hasV_ && d.height() > b.height();
    showH = hasH_ && d.width() > b.width();
  }
  const double w = b.width() - (showV ? kBar : 0), h = b.height() - (showH ? kBar : 0);
  // The clip view keeps the top edge of the scroll view; the horizontal bar lies along the bottom.
  clip_->setFrame(Rect(b.minX(), b.minY() + (showH ? kBar : 0), std::max(0.0, w), std::max(0.0, h)));
  const int top = static_cast<int>(inset);
  if (showV) {
    vbar_->setGeometry(static_cast<int>(std::lround(b.minX() + w)), top, static_cast<int>(kBar), static_cast<int>(std::lround(h)));
    vbar_->show();
  } else {
    vbar_->hide();
  }
  if (showH) {
    hbar_->setGeometry(static_cast<int>(inset), static_cast<int>(std::lround(inset + h)), static_cast<int>(std::lround(w)), static_cast<int>(kBar));
    hbar_->show();
  } else {
    hbar_->hide();
  }
  clip_->scrollToPoint(clip_->bounds().origin);
  reflectScrolledClipView();
}

void ScrollView::reflectScrolledClipView() {
  reflecting_ = true;
  const Rect d = clip_->documentRect();
  const Size s = clip_->frame().size;
  const Point o = clip_->bounds().origin;
  const int rangeY = static_cast<int>(std::max(0.0, std::round(d.height() - s.height)));
  const int rangeX = static_cast<int>(std::max(0.0, std::round(d.width() - s.width)));
  vbar_->setRange(0, rangeY);
  vbar_->setPageStep(static_cast<int>(s.height));
  // The bar's top is the document's top: origin.y in a flipped document, its complement otherwise.
  const double fromTop = clip_->isFlipped() ? o.y - d.minY() : d.maxY() - s.height - o.y;
  vbar_->setValue(static_cast<int>(std::lround(fromTop)));
  hbar_->setRange(0, rangeX);
  hbar_->setPageStep(static_cast<int>(s.width));
  hbar_->setValue(static_cast<int>(std::lround(o.x - d.minX())));
  reflecting_ = false;
}

void ScrollView::scrollBarMoved() {
  if (reflecting_) return;
  const Rect d = clip_->documentRect();
  const Size s = clip_->frame().size;
  const double fromTop = vbar_->value();
  const double y = clip_->isFlipped() ? d.minY() + fromTop : d.maxY() - s.height - fromTop;
  clip_->scrollToPoint(Point{d.minX() + hbar_->value(), y});
}

void ScrollView::scrollWheel(const Event& e) { clip_->scrollWheel(e); }

void ScrollView::drawRect(const Rect&, GraphicsContext& ctx) {
  if (border_ != BorderType::NoBorder) ctx.strokeRect(bounds().insetBy(0.5, 0.5), Color(0, 0, 0, 0.3), 1);
}

}  // namespace ui
