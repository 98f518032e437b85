#pragma once
// Paths and the drawing context a view draws into, in the view's own coordinates (y up, or y down for a
// flipped view). Text and images are drawn upright in either case.
#include <memory>
#include <vector>

#include "AttributedString.h"
#include "Color.h"
#include "Geometry.h"
#include "Image.h"

class QPainter;
class QPainterPath;

namespace ui {

class BezierPath {
 public:
  BezierPath() = default;
  static BezierPath bezierPathWithRect(const Rect& r);
  static BezierPath bezierPathWithOvalInRect(const Rect& r);
  static BezierPath bezierPathWithRoundedRect(const Rect& r, double xRadius, double yRadius);

  void moveToPoint(Point p);
  void lineToPoint(Point p);
  void curveToPoint(Point end, Point control1, Point control2);
  void closePath();
  void appendRect(const Rect& r);
  void appendOvalInRect(const Rect& r);
  void appendPath(const BezierPath& other);
  // Maps every point: x' = a x + c y + tx, y' = b x + d y + ty.
  void transform(double a, double b, double c, double d, double tx, double ty);
  void translate(double dx, double dy) { transform(1, 0, 0, 1, dx, dy); }
  void scale(double sx, double sy) { transform(sx, 0, 0, sy, 0, 0); }

  bool isEmpty() const { return elements_.empty(); }
  size_t elementCount() const { return elements_.size(); }
  Rect bounds() const;
  bool containsPoint(Point p) const;  // non-zero winding

  double lineWidth = 1.0;

  struct Element {
    enum Kind { Move, Line, Curve, Close } kind;
    Point p[3];  // Curve: control1, control2, end; Move/Line: p[0]
  };
  const std::vector<Element>& elements() const { return elements_; }
  QPainterPath toQPainterPath() const;

 private:
  std::vector<Element> elements_;
};

enum class CompositingOperation { SourceOver, Copy, Clear, SourceAtop, DestinationOut };

class GraphicsContext {
 public:
  // A context over a painter whose device is `height` points high; `flipped` says whether the coordinates to
  // draw in grow downwards (the painter's own direction) or upwards.
  GraphicsContext(QPainter& painter, double height, bool flipped);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  // The context of the drawing in progress (inside drawRect), else none.
  static GraphicsContext* current();

  bool isFlipped() const { return flipped_; }
  void saveGraphicsState();
  void restoreGraphicsState();
  void translate(double dx, double dy);
  void clipToRect(const Rect& r);
  void clipToPath(const BezierPath& path);
  void setAlpha(double alpha);  // multiplies every later drawing
  void setCompositingOperation(CompositingOperation op);

  void fillRect(const Rect& r, const Color& color);
  void strokeRect(const Rect& r, const Color& color, double lineWidth = 1.0);
  void fillPath(const BezierPath& path, const Color& color);
  void strokePath(const BezierPath& path, const Color& color);  // with the path's lineWidth
  void strokeLine(Point from, Point to, const Color& color, double lineWidth = 1.0);
  // A linear gradient over the rectangle (or path) at `angle` degrees in these coordinates: 0 runs from the
  // left edge to the right, 90 from y = minY to y = maxY.
  void fillLinearGradient(const Rect& r, const Color& start, const Color& end, double angle);
  void fillLinearGradient(const BezierPath& path, const Color& start, const Color& end, double angle);
  void drawFocusRing(const BezierPath& path);

  void drawImage(const Image& image, const Rect& r, double alpha = 1.0);
  // Text laid out from the top of `r` (one line unless `wrap`), aligned horizontally by the attributes' alignment
  // (else `alignment`), in the attributes' font and colour (else the defaults). Answers the rectangle the text
  // takes.
  Rect drawText(const AttributedString& text, const Rect& r, const Font& defaultFont, const Color& defaultColor,
                TextAlignment alignment = TextAlignment::Left, bool wrap = false);

  QPainter& painter() { return painter_; }

 private:
  QPainter& painter_;
  double height_;
  bool flipped_;
  int depth_ = 0;
  GraphicsContext* previous_;
  std::vector<bool> flipStack_;
};

}  // namespace ui
