#pragma once
// One annotation on a drawing canvas: a rounded rectangle, an ellipse, an arrow, a straight line, a free-hand
// line (pen and eraser) or a text record, and how it renders into a drawing context. Points are in the canvas's
// coordinates (origin bottom left, y up).
#include <QPainterPath>
#include <array>
#include <cstdint>

#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"

// Tool codes (`doodleType`).
enum DoodleType : int64_t {
  DoodleTypeRect = 0,
  DoodleTypeEllipse = 1,
  DoodleTypeArrow = 2,
  DoodleTypeLine = 3,
  DoodleTypePen = 4,
  DoodleTypeText = 5,
};

// Blend modes of a record: normal drawing, and the eraser's destination-in.
constexpr int32_t kBlendModeNormal = 0;
constexpr int32_t kBlendModeDestinationIn = 22;

class DWStroke {
 public:
  ui::Point beganPoint;
  ui::Point endPoint;
  int64_t doodleType = 0;
  bool isEarse = false;  // never set, never read
  QPainterPath path;     // free-hand points; a text record's glyph outlines (line coordinates)
  int32_t blendMode = kBlendModeNormal;
  double strokeWidth = 0;
  double filletWidth = 0;
  ui::Color lineColor;

  // Sets line width, colours and blend mode on the context (they stay set) and draws the record.
  void strokeWithContext(ui::GraphicsContext& ctx) const;

  // The rectangle the record can paint, line width and joins included (empty for a text record).
  ui::Rect drawnBounds() const;

  // The shape geometry, as rendering computes it.
  struct ShapeRect {
    float x, y, width, height;
  };
  ShapeRect shapeRect() const;
  float cornerRadius() const;
  float arrowAngle() const;  // degrees clockwise from +x, 0 <= a < 360
  // The arrow's eight outline points, in canvas coordinates.
  std::array<ui::Point, 8> arrowOutline() const;
  // The path the record renders (shapes built from their points, free-hand lines their own path).
  QPainterPath outline() const;
};

namespace BezierPathWithCGPath {
// A bezier path with the same elements as the painter path.
ui::BezierPath LMK_bezierPathWithCGPath(const QPainterPath& path);
}  // namespace BezierPathWithCGPath
