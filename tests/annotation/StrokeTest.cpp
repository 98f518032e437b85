// Stroke records: each tool's geometry, what its rendering covers and leaves clear, the eraser's blend, the
// rectangle a record can paint (which partial redraws rely on), and the path conversion.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "annotation/DWStroke.h"
#include "support/TestEnv.h"

namespace {

DWStroke stroke(int64_t type, ui::Point a, ui::Point b, double width = 4, ui::Color color = ui::Color::redColor()) {
  DWStroke s;
  s.doodleType = type;
  s.beganPoint = a;
  s.endPoint = b;
  s.strokeWidth = width;
  s.filletWidth = 5;
  s.lineColor = color;
  if (type == DoodleTypePen || type > DoodleTypeText) {
    s.path.moveTo(a.x, a.y);
    s.path.lineTo((a.x + b.x) / 2, a.y);
    s.path.lineTo(b.x, b.y);
  }
  return s;
}

// A 200 x 200 canvas, y up, transparent.
struct Canvas {
  QImage image{200, 200, QImage::Format_ARGB32_Premultiplied};
  Canvas() { image.fill(Qt::transparent); }
  void draw(const DWStroke& s) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    ui::GraphicsContext ctx(p, 200, false);
    s.strokeWithContext(ctx);
  }
  QRgb at(double x, double y) const { return image.pixel(static_cast<int>(x), 199 - static_cast<int>(y)); }
  bool inked(double x, double y) const { return qAlpha(at(x, y)) > 128; }
};

}  // namespace

TEST(StrokeGeometry, RectangleAndCornerRadius) {
  struct Case {
    ui::Point a, b;
    float x, y, w, h, r;
  } cases[] = {
      {{50, 50}, {50, 50}, 50, 50, 0.1f, 0.1f, 0.05f},  // a press without a drag
      {{10, 10}, {18, 40}, 10, 10, 8, 30, 4},            // too narrow: the width decides
      {{40, 18}, {10, 10}, 10, 10, 30, 8, 4},            // too low: the height decides, from either corner
      {{10, 10}, {18, 13}, 10, 10, 8, 3, 4},             // both too small: the width rule comes first
      {{0, 100}, {100, 50}, 0, 50, 100, 50, 5},
  };
  for (const Case& c : cases) {
    const DWStroke s = stroke(DoodleTypeRect, c.a, c.b);
    const DWStroke::ShapeRect r = s.shapeRect();
    EXPECT_FLOAT_EQ(r.x, c.x);
    EXPECT_FLOAT_EQ(r.y, c.y);
    EXPECT_FLOAT_EQ(r.width, c.w);
    EXPECT_FLOAT_EQ(r.height, c.h);
    EXPECT_FLOAT_EQ(s.cornerRadius(), c.r) << c.w << "x" << c.h;
  }
}

TEST(StrokeGeometry, ArrowPointsFromItsStartToItsEnd) {
  struct Case {
    ui::Point end;
    float angle;
  } cases[] = {{{150, 100}, 0}, {{100, 50}, 90}, {{50, 100}, 180}, {{100, 150}, 270}, {{150, 150}, 315},
               {{50, 50}, 135}, {{100, 100}, 0}};
  for (const Case& c : cases) {
    const DWStroke s = stroke(DoodleTypeArrow, {100, 100}, c.end, 22);
    EXPECT_NEAR(s.arrowAngle(), c.angle, 1e-3) << c.end.x << "," << c.end.y;
    const auto pts = s.arrowOutline();
    EXPECT_NEAR(pts[4].x, c.end.x, 1e-3);  // the tip lands on the end point
    EXPECT_NEAR(pts[4].y, c.end.y, 1e-3);
    EXPECT_NEAR(pts[0].x, 100, 1e-3);
  }
  // Width 22: head size 0.4 L, the barbs 0.7 h = 0.14 L to either side of the shaft, 0.8 L along it.
  const auto right = stroke(DoodleTypeArrow, {0, 0}, {100, 0}, 22).arrowOutline();
  EXPECT_NEAR(right[3].x, 80, 1e-3);
  EXPECT_NEAR(right[3].y, 14, 1e-3);
  EXPECT_NEAR(right[5].y, -14, 1e-3);
  // Width 0: 0.2 L.
  EXPECT_NEAR(stroke(DoodleTypeArrow, {0, 0}, {100, 0}, 0).arrowOutline()[3].y, 7, 1e-3);
  // No drag: all eight points on the start.
  for (const ui::Point& p : stroke(DoodleTypeArrow, {30, 40}, {30, 40}).arrowOutline()) EXPECT_EQ(p, (ui::Point{30, 40}));
}

TEST(StrokeRendering, EachToolInksItsOutlineAndLeavesTheRestClear) {
  testenv::ensureGuiApplication();
  struct Probe {
    double x, y;
    bool inked;
  };
  struct Case {
    const char* name;
    DWStroke s;
    std::vector<Probe> probes;
  } cases[] = {
      {"rounded rectangle", stroke(DoodleTypeRect, {40, 40}, {160, 120}),
       {{100, 40, true}, {160, 80, true}, {100, 120, true}, {40, 80, true}, {100, 80, false}}},
      {"ellipse", stroke(DoodleTypeEllipse, {40, 40}, {160, 120}),
       {{100, 40, true}, {160, 80, true}, {40, 80, true}, {100, 80, false}, {42, 42, false}}},
      {"arrow", stroke(DoodleTypeArrow, {20, 100}, {180, 100}, 22),
       {{176, 100, true}, {140, 104, true}, {60, 100, true}, {100, 130, false}, {190, 100, false}}},
      {"line", stroke(DoodleTypeLine, {20, 20}, {180, 180}),
       {{100, 100, true}, {60, 60, true}, {100, 60, false}}},
      {"pen", stroke(DoodleTypePen, {20, 50}, {180, 150}),
       {{60, 50, true}, {140, 100, true}, {60, 100, false}}},
      {"unknown kind as pen", stroke(9, {20, 50}, {180, 150}), {{60, 50, true}, {60, 100, false}}},
      {"text record", stroke(DoodleTypeText, {20, 50}, {180, 150}), {{60, 50, false}, {100, 100, false}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    canvas.draw(c.s);
    for (const Probe& p : c.probes) EXPECT_EQ(canvas.inked(p.x, p.y), p.inked) << p.x << "," << p.y;
    // Everything the record painted lies inside the rectangle it reports.
    const ui::Rect bounds = c.s.drawnBounds();
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (qAlpha(canvas.image.pixel(x, y)) > 0) {
          ASSERT_TRUE(bounds.containsPoint({x + 0.5, 199.5 - y})) << x << "," << 199 - y;
        }
      }
    }
  }
}

TEST(StrokeRendering, EraserClearsOnlyUnderItselfAndLaterStrokesDrawNormally) {
  testenv::ensureGuiApplication();
  Canvas canvas;
  canvas.draw(stroke(DoodleTypeLine, {20, 100}, {180, 100}, 6));
  DWStroke eraser = stroke(DoodleTypePen, {100, 20}, {100, 180}, 20, ui::Color::clearColor());
  eraser.path = QPainterPath();
  eraser.path.moveTo(100, 20);
  eraser.path.lineTo(100, 180);
  eraser.blendMode = kBlendModeDestinationIn;
  canvas.draw(eraser);
  EXPECT_FALSE(canvas.inked(100, 100)) << "cleared under the eraser";
  EXPECT_TRUE(canvas.inked(40, 100)) << "kept beside it";
  canvas.draw(stroke(DoodleTypeEllipse, {60, 60}, {140, 140}, 4, ui::Color::blueColor()));
  EXPECT_EQ(qBlue(canvas.at(100, 60)), 255) << "an ellipse after the eraser shows";
  EXPECT_TRUE(canvas.inked(40, 100));
}

TEST(StrokePaths, ConversionKeepsTheElements) {
  EXPECT_TRUE(BezierPathWithCGPath::LMK_bezierPathWithCGPath(QPainterPath()).isEmpty());
  QPainterPath p;
  p.moveTo(1, 2);
  p.lineTo(3, 4);
  p.cubicTo(5, 6, 7, 8, 9, 10);
  const ui::BezierPath b = BezierPathWithCGPath::LMK_bezierPathWithCGPath(p);
  ASSERT_EQ(b.elementCount(), 3u);
  EXPECT_EQ(b.elements()[0].kind, ui::BezierPath::Element::Move);
  EXPECT_EQ(b.elements()[1].p[0], (ui::Point{3, 4}));
  EXPECT_EQ(b.elements()[2].kind, ui::BezierPath::Element::Curve);
  EXPECT_EQ(b.elements()[2].p[0], (ui::Point{5, 6}));
  EXPECT_EQ(b.elements()[2].p[2], (ui::Point{9, 10}));
}
