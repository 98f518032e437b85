#include "Layer.h"

#include <algorithm>

#include "View.h"

namespace ui {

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
  path_ = p;
  setNeedsDisplay();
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
