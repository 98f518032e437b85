#include "Layer.h"

#include <algorithm>
#include <cmath>

#include "Internal.h"

#include "View.h"

namespace ui {
namespace detail {
void registerLayerAnimation(Layer* l);
void unregisterLayer(Layer* l);
}  // namespace detail

Layer::~Layer() {
  if (!animations_.empty()) detail::unregisterLayer(this);
}

void Layer::setAnchorPoint(Point p) { anchorPoint_ = p; setNeedsDisplay(); }

Rect Layer::frame() const {
  View* v = superlayer_ ? nullptr : view_;
  return v ? v->frame() : Rect();
}

void Layer::setFrame(const Rect& r) {
  if (View* v = superlayer_ ? nullptr : view_) v->setFrame(r);
}

void Layer::setRotation(double radians) {
  rotation_ = radians;
  setNeedsDisplay();
}

namespace {
bool isRotation(const std::string& k) { return k == "transform.rotation.z" || k == "transform.rotation"; }
}  // namespace

double Layer::animatedValue(const std::string& keyPath, double model) const {
  const double now = detail::Dispatch::now();
  double v = model;
  for (const Running& r : animations_) {
    const BasicAnimation& a = r.animation;
    const bool match = isRotation(keyPath) ? isRotation(a.keyPath) : a.keyPath == keyPath;
    if (!match || a.duration <= 0) continue;
    const double elapsed = std::max(0.0, now - r.start);
    const double total = a.duration * std::max(1e-9, a.repeatCount);
    double t = elapsed >= total ? 1.0 : std::fmod(elapsed, a.duration) / a.duration;
    const double x = a.fromValue + (a.toValue - a.fromValue) * t;
    v = a.additive ? v + x : x;
  }
  return v;
}

double Layer::presentationRotation() const { return animatedValue("transform.rotation.z", rotation_); }
double Layer::presentationOpacity() const { return std::clamp(animatedValue("opacity", opacity_), 0.0, 1.0); }

void Layer::addAnimation(const BasicAnimation& animation, const std::string& key) {
  removeAnimationForKey(key);
  animations_.push_back({key, animation, detail::Dispatch::now()});
  detail::registerLayerAnimation(this);
  setNeedsDisplay();
}

void Layer::removeAnimationForKey(const std::string& key) {
  auto it = std::find_if(animations_.begin(), animations_.end(), [&](const Running& r) { return r.key == key; });
  if (it == animations_.end()) return;
  auto stop = std::move(it->animation.didStop);
  animations_.erase(it);
  if (animations_.empty()) detail::unregisterLayer(this);
  setNeedsDisplay();
  if (stop) stop(false);
}

void Layer::removeAllAnimations() {
  while (!animations_.empty()) removeAnimationForKey(animations_.front().key);
}

const BasicAnimation* Layer::animationForKey(const std::string& key) const {
  for (const Running& r : animations_)
    if (r.key == key) return &r.animation;
  return nullptr;
}

bool Layer::advance(double now) {
  std::vector<std::function<void(bool)>> finished;
  std::erase_if(animations_, [&](Running& r) {
    const double total = r.animation.duration * std::max(0.0, r.animation.repeatCount);
    if (now - r.start < total) return false;
    if (r.animation.didStop) finished.push_back(std::move(r.animation.didStop));
    return true;
  });
  const bool remain = !animations_.empty();
  if (View* v = view(); v && !superlayer_) v->setAlphaValue(v->alphaValue());
  for (auto& f : finished) f(true);
  return remain;
}

View* Layer::view() const {
  const Layer* l = this;
  while (l->superlayer_) l = l->superlayer_;
  return l->view_;
}

void Layer::setNeedsDisplay() {
  if (View* v = view(); v && !v->painting_) v->setNeedsDisplay();
}

void Layer::setBackgroundColor(OptionalColor c) {
  backgroundColor_ = std::move(c);
  setNeedsDisplay();
}

void Layer::setCornerRadius(double r) {
  cornerRadius_ = r;
  if (View* v = view(); v && !superlayer_) v->applyMaskToWidget();
  setNeedsDisplay();
}

void Layer::setBorderWidth(double w) {
  borderWidth_ = w;
  setNeedsDisplay();
}

void Layer::setBorderColor(const Color& c) {
  borderColor_ = c;
  setNeedsDisplay();
}

void Layer::setMasksToBounds(bool m) {
  masksToBounds_ = m;
  if (View* v = view(); v && !superlayer_) v->applyMaskToWidget();
  setNeedsDisplay();
}

void Layer::setOpacity(double o) {
  opacity_ = std::clamp(o, 0.0, 1.0);
  if (View* v = view(); v && !superlayer_) v->setAlphaValue(v->alphaValue());
  setNeedsDisplay();
}

void Layer::setMask(std::shared_ptr<ShapeLayer> mask) {
  mask_ = std::move(mask);
  setNeedsDisplay();
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
  if (!layer || layer.get() == this) return;
  if (layer->superlayer_ == this) return;
  layer->removeFromSuperlayer();
  layer->superlayer_ = this;
  sublayers_.push_back(std::move(layer));
  setNeedsDisplay();
}

void Layer::removeFromSuperlayer() {
  Layer* s = superlayer_;
  if (!s) return;
  superlayer_ = nullptr;
  auto it = std::find_if(s->sublayers_.begin(), s->sublayers_.end(),
                         [&](const std::shared_ptr<Layer>& l) { return l.get() == this; });
  if (it != s->sublayers_.end()) {
    auto keep = *it;  // this layer may be held only by that entry
    s->sublayers_.erase(it);
    s->setNeedsDisplay();
  }
}

void ShapeLayer::setPath(const BezierPath& p) {
  const Rect before = path_.bounds();
  path_ = p;
  View* v = view();
  // A drawn shape that moves repaints where it was and where it is, not its whole view (a mask changes all).
  const bool isMask = v && v->layer_ && v->layer_->mask().get() == this;
  if (!v || v->painting_ || isMask || !superlayer()) {
    setNeedsDisplay();
    return;
  }
  const double grow = lineWidth() + 2;
  v->setNeedsDisplayInRect(before.unionWith(p.bounds()).insetBy(-grow, -grow));
}

void ShapeLayer::setFillColor(OptionalColor c) {
  fillColor_ = std::move(c);
  setNeedsDisplay();
}

void ShapeLayer::setStrokeColor(OptionalColor c) {
  strokeColor_ = std::move(c);
  setNeedsDisplay();
}

void ShapeLayer::setLineWidth(double w) {
  lineWidth_ = w;
  setNeedsDisplay();
}

void ShapeLayer::drawContent(GraphicsContext& ctx) {
  if (fillColor_) ctx.fillPath(path_, *fillColor_);
  if (strokeColor_) {
    BezierPath p = path_;
    p.lineWidth = lineWidth_;
    ctx.strokePath(p, *strokeColor_);
  }
}

}  // namespace ui
