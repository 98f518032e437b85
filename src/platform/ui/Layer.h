#pragma once
// The layer of a layer-backed view: background, corner radius, border, clipping, opacity, a shape mask and
// shape sublayers. Changes redraw the view.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Animation.h"
#include "Color.h"
#include "GraphicsContext.h"

namespace ui {

class View;
class ShapeLayer;

class Layer {
 public:
  Layer() = default;
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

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

  // The point the layer turns about, in units of its size: (0, 0) the bottom left (the default), (0.5, 0.5)
  // the centre. Moves nothing by itself.
  Point anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(Point p);
  // The root layer's frame is its view's frame.
  Rect frame() const;
  void setFrame(const Rect& r);
  // transform.rotation.z: radians counter-clockwise about the anchor point (drawn for a view's root layer).
  double rotation() const { return rotation_; }
  void setRotation(double radians);
  // The values drawn now: the layer's own, or what its running animations make of them.
  double presentationRotation() const;
  double presentationOpacity() const;

  // Layer animations (see Animation.h); one per key, a new one replaces the old.
  void addAnimation(const BasicAnimation& animation, const std::string& key);
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations();
  const BasicAnimation* animationForKey(const std::string& key) const;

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
  Point anchorPoint_{0, 0};
  double rotation_ = 0;
  struct Running {
    std::string key;
    BasicAnimation animation;
    double start;
  };
  std::vector<Running> animations_;
  double animatedValue(const std::string& keyPath, double model) const;
  // Drops animations that ran out (calling their didStop); true while some remain.
  bool advance(double now);
  friend void detail::advanceAnimations();
  friend int detail::runningAnimationCount();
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
