#include "GraphicsContext.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <cmath>

namespace ui {
namespace {

thread_local GraphicsContext* g_current = nullptr;

QPointF q(Point p) { return QPointF(p.x, p.y); }

QPainter::CompositionMode toQt(CompositingOperation op) {
  switch (op) {
    case CompositingOperation::SourceOver: return QPainter::CompositionMode_SourceOver;
    case CompositingOperation::Copy: return QPainter::CompositionMode_Source;
    case CompositingOperation::Clear: return QPainter::CompositionMode_Clear;
    case CompositingOperation::SourceAtop: return QPainter::CompositionMode_SourceAtop;
    case CompositingOperation::DestinationOut: return QPainter::CompositionMode_DestinationOut;
  }
  return QPainter::CompositionMode_SourceOver;
}

}  // namespace

// ---------------------------------------------------------------- BezierPath

BezierPath BezierPath::bezierPathWithRect(const Rect& r) {
  BezierPath p;
  p.appendRect(r);
  return p;
}

BezierPath BezierPath::bezierPathWithOvalInRect(const Rect& r) {
  BezierPath p;
  p.appendOvalInRect(r);
  return p;
}

BezierPath BezierPath::bezierPathWithRoundedRect(const Rect& r, double rx, double ry) {
  BezierPath p;
  rx = std::min(rx, r.width() / 2);
  ry = std::min(ry, r.height() / 2);
  if (rx <= 0 || ry <= 0) {
    p.appendRect(r);
    return p;
  }
  const double k = 0.5522847498;  // circle by four cubic curves
  const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
  p.moveToPoint({x0 + rx, y0});
  p.lineToPoint({x1 - rx, y0});
  p.curveToPoint({x1, y0 + ry}, {x1 - rx + rx * k, y0}, {x1, y0 + ry - ry * k});
  p.lineToPoint({x1, y1 - ry});
  p.curveToPoint({x1 - rx, y1}, {x1, y1 - ry + ry * k}, {x1 - rx + rx * k, y1});
  p.lineToPoint({x0 + rx, y1});
  p.curveToPoint({x0, y1 - ry}, {x0 + rx - rx * k, y1}, {x0, y1 - ry + ry * k});
  p.lineToPoint({x0, y0 + ry});
  p.curveToPoint({x0 + rx, y0}, {x0, y0 + ry - ry * k}, {x0 + rx - rx * k, y0});
  p.closePath();
  return p;
}

void BezierPath::moveToPoint(Point p) { elements_.push_back({Element::Move, {p, {}, {}}}); }
void BezierPath::lineToPoint(Point p) { elements_.push_back({Element::Line, {p, {}, {}}}); }
void BezierPath::curveToPoint(Point end, Point c1, Point c2) {
  elements_.push_back({Element::Curve, {c1, c2, end}});
}
void BezierPath::closePath() { elements_.push_back({Element::Close, {}}); }

void BezierPath::appendRect(const Rect& r) {
  moveToPoint({r.minX(), r.minY()});
  lineToPoint({r.maxX(), r.minY()});
  lineToPoint({r.maxX(), r.maxY()});
  lineToPoint({r.minX(), r.maxY()});
  closePath();
}

void BezierPath::appendOvalInRect(const Rect& r) {
  const double k = 0.5522847498;
  const double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
  moveToPoint({cx + rx, cy});
  curveToPoint({cx, cy + ry}, {cx + rx, cy + ry * k}, {cx + rx * k, cy + ry});
  curveToPoint({cx - rx, cy}, {cx - rx * k, cy + ry}, {cx - rx, cy + ry * k});
  curveToPoint({cx, cy - ry}, {cx - rx, cy - ry * k}, {cx - rx * k, cy - ry});
  curveToPoint({cx + rx, cy}, {cx + rx * k, cy - ry}, {cx + rx, cy - ry * k});
  closePath();
}

void BezierPath::appendPath(const BezierPath& other) {
  elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

void BezierPath::transform(double a, double b, double c, double d, double tx, double ty) {
  for (Element& e : elements_)
    for (Point& p : e.p) p = Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

QPainterPath BezierPath::toQPainterPath() const {
  QPainterPath path;
  for (const Element& e : elements_) {
    switch (e.kind) {
      case Element::Move: path.moveTo(q(e.p[0])); break;
      case Element::Line: path.lineTo(q(e.p[0])); break;
      case Element::Curve: path.cubicTo(q(e.p[0]), q(e.p[1]), q(e.p[2])); break;
      case Element::Close: path.closeSubpath(); break;
    }
  }
  path.setFillRule(Qt::WindingFill);
  return path;
}

Rect BezierPath::bounds() const {
  QRectF r = toQPainterPath().boundingRect();
  return Rect(r.x(), r.y(), r.width(), r.height());
}

bool BezierPath::containsPoint(Point p) const { return toQPainterPath().contains(q(p)); }

// ---------------------------------------------------------------- GraphicsContext

GraphicsContext::GraphicsContext(QPainter& painter, double height, bool flipped)
    : painter_(painter), height_(height), flipped_(flipped), previous_(g_current) {
  painter_.save();
  if (!flipped_) {
    painter_.translate(0, height_);
    painter_.scale(1, -1);
  }
  g_current = this;
}

GraphicsContext::~GraphicsContext() {
  while (depth_ > 0) restoreGraphicsState();
  painter_.restore();
  g_current = previous_;
}

GraphicsContext* GraphicsContext::current() { return g_current; }

void GraphicsContext::saveGraphicsState() {
  painter_.save();
  flipStack_.push_back(flipped_);
  ++depth_;
}

void GraphicsContext::restoreGraphicsState() {
  if (depth_ == 0) return;
  painter_.restore();
  flipped_ = flipStack_.back();
  flipStack_.pop_back();
  --depth_;
}

void GraphicsContext::translate(double dx, double dy) { painter_.translate(dx, dy); }
void GraphicsContext::clipToRect(const Rect& r) {
  painter_.setClipRect(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height), Qt::IntersectClip);
}
void GraphicsContext::clipToPath(const BezierPath& path) {
  painter_.setClipPath(path.toQPainterPath(), Qt::IntersectClip);
}
void GraphicsContext::setAlpha(double alpha) { painter_.setOpacity(painter_.opacity() * alpha); }
void GraphicsContext::setCompositingOperation(CompositingOperation op) { painter_.setCompositionMode(toQt(op)); }

void GraphicsContext::fillRect(const Rect& r, const Color& color) {
  QRectF qr(r.minX(), r.minY(), r.width(), r.height());
  if (color.patternImage() && *color.patternImage()) {
    QImage tile = color.patternImage()->toQImage(1.0);
    painter_.fillRect(qr, QBrush(tile));
    return;
  }
  painter_.fillRect(qr, color.toQColor());
}

void GraphicsContext::strokeRect(const Rect& r, const Color& color, double lineWidth) {
  BezierPath p = BezierPath::bezierPathWithRect(r);
  p.lineWidth = lineWidth;
  strokePath(p, color);
}

void GraphicsContext::fillPath(const BezierPath& path, const Color& color) {
  painter_.fillPath(path.toQPainterPath(), color.toQColor());
}

void GraphicsContext::strokePath(const BezierPath& path, const Color& color) {
  QPen pen(color.toQColor(), path.lineWidth);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter_.strokePath(path.toQPainterPath(), pen);
}

void GraphicsContext::strokeLine(Point from, Point to, const Color& color, double lineWidth) {
  QPen pen(color.toQColor(), lineWidth);
  pen.setCapStyle(Qt::FlatCap);
  painter_.setPen(pen);
  painter_.drawLine(q(from), q(to));
  painter_.setPen(Qt::NoPen);
}

namespace {

QLinearGradient gradientOver(const QRectF& r, const Color& start, const Color& end, double angle) {
  // The gradient line runs through the centre at the angle, long enough to span the rectangle.
  const double rad = angle * M_PI / 180.0;
  const double dx = std::cos(rad), dy = std::sin(rad);
  const double half = (std::fabs(dx) * r.width() + std::fabs(dy) * r.height()) / 2;
  const QPointF c = r.center();
  QLinearGradient g(c - QPointF(dx * half, dy * half), c + QPointF(dx * half, dy * half));
  g.setColorAt(0, start.toQColor());
  g.setColorAt(1, end.toQColor());
  return g;
}

}  // namespace

void GraphicsContext::fillLinearGradient(const Rect& r, const Color& start, const Color& end, double angle) {
  QRectF qr(r.minX(), r.minY(), r.width(), r.height());
  painter_.fillRect(qr, QBrush(gradientOver(qr, start, end, angle)));
}

void GraphicsContext::fillLinearGradient(const BezierPath& path, const Color& start, const Color& end,
                                         double angle) {
  QPainterPath p = path.toQPainterPath();
  painter_.fillPath(p, QBrush(gradientOver(p.boundingRect(), start, end, angle)));
}

void GraphicsContext::drawFocusRing(const BezierPath& path) {
  QPen pen(Color::keyboardFocusIndicatorColor().toQColor(), 3);
  painter_.strokePath(path.toQPainterPath(), pen);
}

void GraphicsContext::drawImage(const Image& image, const Rect& r, double alpha) {
  if (!image || r.isEmpty()) return;
  if (flipped_) {
    image.drawInQtRect(painter_, QRectF(r.minX(), r.minY(), r.width(), r.height()), alpha);
    return;
  }
  painter_.save();
  painter_.translate(r.minX(), r.maxY());
  painter_.scale(1, -1);
  image.drawInQtRect(painter_, QRectF(0, 0, r.width(), r.height()), alpha);
  painter_.restore();
}

Rect GraphicsContext::drawText(const AttributedString& text, const Rect& r, const Font& defaultFont,
                               const Color& defaultColor, TextAlignment alignment, bool wrap) {
  if (text.empty() || r.width() <= 0) return Rect(r.origin, Size{});
  const TextAttributes& a = text.attributes;
  const Font font = a.font ? *a.font : defaultFont;
  const Color color = a.foregroundColor ? *a.foregroundColor : defaultColor;
  const TextAlignment align = a.alignment ? *a.alignment : alignment;
  int flags = Qt::AlignTop;
  switch (align) {
    case TextAlignment::Right: flags |= Qt::AlignRight; break;
    case TextAlignment::Center: flags |= Qt::AlignHCenter; break;
    case TextAlignment::Justified: flags |= Qt::AlignJustify; break;
    default: flags |= Qt::AlignLeft; break;
  }
  flags |= wrap ? Qt::TextWordWrap : Qt::TextSingleLine;
  QFont qf = font.toQFont();
  qf.setUnderline(a.underline);
  const QString s = QString::fromStdString(text.string);

  painter_.save();
  QRectF target;
  if (flipped_) {
    target = QRectF(r.minX(), r.minY(), r.width(), r.height());
  } else {
    painter_.translate(r.minX(), r.maxY());
    painter_.scale(1, -1);
    target = QRectF(0, 0, r.width(), r.height());
  }
  painter_.setFont(qf);
  QRectF used;
  if (a.backgroundColor) {
    used = painter_.boundingRect(target, flags, s);
    painter_.fillRect(used, a.backgroundColor->toQColor());
  }
  if (a.shadow) {
    // The shadow's offset is in unflipped terms: (0, -1) lies below the text.
    painter_.setPen(a.shadow->color.toQColor());
    painter_.drawText(target.translated(a.shadow->offset.width, -a.shadow->offset.height), flags, s);
  }
  painter_.setPen(color.toQColor());
  painter_.drawText(target, flags, s, &used);
  painter_.restore();
  if (flipped_) return Rect(used.x(), used.y(), used.width(), used.height());
  return Rect(r.minX() + used.x(), r.maxY() - used.y() - used.height(), used.width(), used.height());
}

}  // namespace ui
