#pragma once
// The layer of a layer-backed view: background, corner radius, border, clipping, opacity, a shape mask and
// shape sublayers. Changes redraw the view.
#include <memory>
#include <optional>
#include <vector>

#include "Color.h"
#include "GraphicsContext.h"

namespace ui {

class View;
class ShapeLayer;

class Layer {
 public:
  Layer() = default;
  virtual ~Layer() = default;

  const OptionalColor& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(OptionalColor c);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double w);
  const Color& borderColor() const { return borderColor_; }
  void setBorderColor(const Color& c);
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool m);
  double opacity() const { return opacity_; }
  void setOpacity(double o);
  // The mask: only where the mask's shape is filled does the view's own drawing show.
  const std::shared_ptr<ShapeLayer>& mask() const { return mask_; }
  void setMask(std::shared_ptr<ShapeLayer> mask);

  void addSublayer(std::shared_ptr<Layer> layer);
  void removeFromSuperlayer();
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  Layer* superlayer() const { return superlayer_; }

  // The view this layer backs (of its root layer), else none.
  View* view() const;
  void setNeedsDisplay();

  // Draws this layer's own content (shape layers: their path) in the view's coordinates.
  virtual void drawContent(GraphicsContext&) {}

 private:
  friend class View;
  View* view_ = nullptr;
  Layer* superlayer_ = nullptr;
  OptionalColor backgroundColor_;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  Color borderColor_ = Color::blackColor();
  bool masksToBounds_ = false;
  double opacity_ = 1;
  std::shared_ptr<ShapeLayer> mask_;
  std::vector<std::shared_ptr<Layer>> sublayers_;
};

class ShapeLayer : public Layer {
 public:
  const BezierPath& path() const { return path_; }
  void setPath(const BezierPath& p);
  const OptionalColor& fillColor() const { return fillColor_; }
  void setFillColor(OptionalColor c);
  const OptionalColor& strokeColor() const { return strokeColor_; }
  void setStrokeColor(OptionalColor c);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double w);
  double strokeStart = 0;
  double strokeEnd = 1;

  void drawContent(GraphicsContext& ctx) override;

 private:
  BezierPath path_;
  OptionalColor fillColor_ = Color::blackColor();
  OptionalColor strokeColor_;
  double lineWidth_ = 1;
};

}  // namespace ui
