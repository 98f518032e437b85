#include "annotation/DWStroke.h"

#include <QPainter>
#include <cmath>

#include "platform/foundation/Log.h"

namespace {

constexpr double kDegrees = 57.29577951308232;
// The platform's default miter limit (10 line widths of miter length) in the painter's terms.
constexpr double kMiterLimit = 5;

QPen pen(const ui::Color& color, double width) {
  QPen p(color.toQColor(), width);
  p.setCapStyle(Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  p.setMiterLimit(kMiterLimit);
  return p;
}

QPainter::CompositionMode compositionFor(int32_t blendMode) {
  return blendMode == kBlendModeDestinationIn ? QPainter::CompositionMode_DestinationIn
                                              : QPainter::CompositionMode_SourceOver;
}

// The painter's arcs measure angles with y pointing the other way; these paths live in y-up coordinates.
double angleOf(QPointF p, QPointF centre) { return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * kDegrees; }

QPointF unit(QPointF v) {
  const double len = std::hypot(v.x(), v.y());
  return len > 0 ? v / len : QPointF();
}

// An arc of radius r tangent to the line from the current point to p1 and to the line from p1 to p2, joined to
// the current point by a straight line; a straight line to p1 when the lines do not turn.
void arcToPoint(QPainterPath& path, QPointF p1, QPointF p2, double r) {
  const QPointF p0 = path.currentPosition();
  const QPointF u1 = unit(p0 - p1), u2 = unit(p2 - p1);
  const double cross = u1.x() * u2.y() - u1.y() * u2.x();
  if (r <= 0 || u1.isNull() || u2.isNull() || std::fabs(cross) < 1e-9) {
    path.lineTo(p1);
    return;
  }
  const double theta = std::acos(std::clamp(u1.x() * u2.x() + u1.y() * u2.y(), -1.0, 1.0));
  const double d = r / std::tan(theta / 2);
  const QPointF t1 = p1 + u1 * d, t2 = p1 + u2 * d;
  const QPointF centre = p1 + unit(u1 + u2) * (r / std::sin(theta / 2));
  path.lineTo(t1);
  const double a1 = angleOf(t1, centre);
  double sweep = angleOf(t2, centre) - a1;
  while (sweep > 180) sweep -= 360;
  while (sweep <= -180) sweep += 360;
  path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), a1, sweep);
}

}  // namespace

DWStroke::ShapeRect DWStroke::shapeRect() const {
  ShapeRect r{};
  const float dx = static_cast<float>(beganPoint.x - endPoint.x);
  r.x = static_cast<float>(dx > 0 ? endPoint.x : beganPoint.x);
  r.width = std::fabs(dx);
  const float dy = static_cast<float>(beganPoint.y - endPoint.y);
  r.y = static_cast<float>(dy > 0 ? endPoint.y : beganPoint.y);
  r.height = std::fabs(dy);
  if (r.width == 0) r.width = 0.1f;
  if (r.height == 0) r.height = 0.1f;
  return r;
}

float DWStroke::cornerRadius() const {
  const ShapeRect s = shapeRect();
  float r = static_cast<float>(filletWidth);
  if (2 * r > s.width)
    r = s.width / 2;
  else if (2 * r > s.height)
    r = s.height / 2;
  return r;
}

float DWStroke::arrowAngle() const {
  const float dx = static_cast<float>(endPoint.x - beganPoint.x);
  const float dy = static_cast<float>(endPoint.y - beganPoint.y);
  if (dx == 0) return dy < 0 ? 90.0f : dy > 0 ? 270.0f : 0.0f;
  const float t = static_cast<float>(std::atan(std::fabs(dy / dx)) * kDegrees);
  if (dx > 0) return dy <= 0 ? t : (t == 0 ? 0.0f : 360.0f - t);
  return dy < 0 ? 180.0f - t : 180.0f + t;
}

std::array<ui::Point, 8> DWStroke::arrowOutline() const {
  const float theta = static_cast<float>((360.0 - arrowAngle()) / kDegrees);
  const float ddx = static_cast<float>(beganPoint.x - endPoint.x), ddy = static_cast<float>(beganPoint.y - endPoint.y);
  const float sum = ddx * ddx + ddy * ddy;
  const float L = std::sqrt(sum);
  const float H = static_cast<float>((strokeWidth / 22 * 0.5 + 0.5) * (0.4 * L));
  const float h = H / 2;
  const float frame[8][2] = {{0, 0},          {0, 0.01f * h},   {0.84f * L, 0.3f * h}, {0.8f * L, 0.7f * h},
                             {L, 0},          {0.8f * L, -0.7f * h}, {0.84f * L, -0.3f * h}, {0, -0.01f * h}};
  const float s = std::sin(theta), c = std::cos(theta);
  std::array<ui::Point, 8> out;
  for (int i = 0; i < 8; ++i) {
    const float x = frame[i][0] * c - frame[i][1] * s;
    const float y = frame[i][0] * s + frame[i][1] * c;
    out[i] = {x + beganPoint.x, y + beganPoint.y};
  }
  return out;
}

QPainterPath DWStroke::outline() const {
  QPainterPath p;
  switch (doodleType) {
    case DoodleTypeRect: {
      const ShapeRect s = shapeRect();
      const float r = cornerRadius();
      const float x0 = s.x, y0 = s.y, x1 = s.x + s.width, y1 = s.y + s.height;
      p.moveTo(x1, y0 + 2 * r);
      arcToPoint(p, {x1, y1}, {x1 - 10, y1}, r);
      arcToPoint(p, {x0, y1}, {x0, y1 - 10}, r);
      arcToPoint(p, {x0, y0}, {x0 + 2 * r, y0}, r);
      arcToPoint(p, {x1, y0}, {x1, y0 + 2 * r}, r);
      arcToPoint(p, {x1, y0 + 2 * r}, {x1, y0 + 2 * r}, r);
      return p;
    }
    case DoodleTypeEllipse: {
      const ShapeRect s = shapeRect();
      p.addEllipse(QRectF(s.x, s.y, s.width, s.height));
      return p;
    }
    case DoodleTypeArrow: {
      const auto pts = arrowOutline();
      p.moveTo(pts[0].x, pts[0].y);
      for (int i = 1; i < 8; ++i) p.lineTo(pts[i].x, pts[i].y);
      p.closeSubpath();
      return p;
    }
    case DoodleTypeLine:
      p.moveTo(beganPoint.x, beganPoint.y);
      p.lineTo(endPoint.x, endPoint.y);
      return p;
    case DoodleTypeText: return p;
    default: return path;
  }
}

void DWStroke::strokeWithContext(ui::GraphicsContext& ctx) const {
  QPainter& painter = ctx.painter();
  painter.setCompositionMode(compositionFor(blendMode));
  switch (doodleType) {
    case DoodleTypeRect:
      painter.setPen(pen(lineColor, strokeWidth));
      painter.setBrush(ui::Color::clearColor().toQColor());
      painter.drawPath(outline());
      return;
    case DoodleTypeEllipse:
      painter.setPen(pen(lineColor, strokeWidth));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(outline());
      return;
    case DoodleTypeArrow: {
      const float a = arrowAngle();
      foundation::consoleLog("ArrowAngle:%.2f", a);
      const float ddx = static_cast<float>(beganPoint.x - endPoint.x), ddy = static_cast<float>(beganPoint.y - endPoint.y);
      const float L = std::sqrt(ddx * ddx + ddy * ddy);
      const float H = static_cast<float>((strokeWidth / 22 * 0.5 + 0.5) * (0.4 * L));
      foundation::consoleLog("ArrowHeight:%.2f  ArrowWidth:%.2f", H, L);
      const auto pts = arrowOutline();
      for (int i = 0; i < 8; ++i)
        foundation::consoleLog("index:%d x:%.2f  y:%.2f", i, pts[i].x - beganPoint.x, pts[i].y - beganPoint.y);
      painter.setPen(pen(lineColor, 0.1));
      painter.setBrush(lineColor.toQColor());
      painter.drawPath(outline());
      return;
    }
    case DoodleTypeLine:
      painter.setPen(pen(lineColor, strokeWidth));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(outline());
      return;
    case DoodleTypeText:
      // The context's current path is empty here: the record only leaves its pen set; the canvas draws the text.
      painter.setPen(pen(lineColor, strokeWidth));
      painter.setBrush(Qt::NoBrush);
      return;
    default:
      painter.setPen(pen(lineColor, strokeWidth));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(path);
      return;
  }
}

ui::Rect DWStroke::drawnBounds() const {
  if (doodleType == DoodleTypeText) return ui::Rect();
  const QPainterPath p = outline();
  if (p.elementCount() == 0) return ui::Rect();
  const QRectF b = p.boundingRect();
  const double w = doodleType == DoodleTypeArrow ? 0.1 : strokeWidth;
  const double grow = kMiterLimit * std::max(w, 0.1) + 2;
  return ui::Rect(b.x() - grow, b.y() - grow, b.width() + 2 * grow, b.height() + 2 * grow);
}

namespace BezierPathWithCGPath {

ui::BezierPath LMK_bezierPathWithCGPath(const QPainterPath& path) {
  ui::BezierPath out;
  ui::Point current;
  ui::Point subpathStart;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        current = subpathStart = {e.x, e.y};
        out.moveToPoint(current);
        break;
      case QPainterPath::LineToElement:
        current = {e.x, e.y};
        // A painter path closes a subpath with a line back to its start.
        if (current == subpathStart && i > 0 && i + 1 == path.elementCount())
          out.closePath();
        else
          out.lineToPoint(current);
        break;
      case QPainterPath::CurveToElement: {
        // A cubic curve: this element is the first control point, the next two the second and the end.
        if (i + 2 >= path.elementCount()) return out;
        const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
        current = {end.x, end.y};
        out.curveToPoint(current, {e.x, e.y}, {c2.x, c2.y});
        i += 2;
        break;
      }
      case QPainterPath::CurveToDataElement: break;
    }
  }
  return out;
}

}  // namespace BezierPathWithCGPath
