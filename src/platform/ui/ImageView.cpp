#include "ImageView.h"

#include <algorithm>

namespace ui {

ImageView::ImageView(const Rect& frame) : View(frame) {}

ImageView::ImageView(const Coder& coder) : View(coder) {
  image_ = coder.image;
  enabled_ = coder.enabled;
}

void ImageView::setImage(const Image& image) {
  image_ = image;
  setNeedsDisplay();
}

void ImageView::setImageScaling(ImageScaling s) {
  scaling_ = s;
  setNeedsDisplay();
}

void ImageView::setImageFrameStyle(ImageFrameStyle s) {
  frameStyle_ = s;
  setNeedsDisplay();
}

void ImageView::setEnabled(bool e) {
  enabled_ = e;
  setNeedsDisplay();
}

Rect ImageView::imageRect() const {
  const Rect b = frameStyle_ == ImageFrameStyle::None ? bounds() : bounds().insetBy(3, 3);
  const Size s = image_.size();
  if (!image_ || s.width <= 0 || s.height <= 0) return Rect();
  Size d = s;
  switch (scaling_) {
    case ImageScaling::AxesIndependently: d = b.size; break;
    case ImageScaling::None: break;
    case ImageScaling::ProportionallyUpOrDown:
    case ImageScaling::ProportionallyDown: {
      double k = std::min(b.width() / s.width, b.height() / s.height);
      if (scaling_ == ImageScaling::ProportionallyDown) k = std::min(k, 1.0);
      d = Size{s.width * k, s.height * k};
      break;
    }
  }
  return Rect(b.minX() + (b.width() - d.width) / 2, b.minY() + (b.height() - d.height) / 2, d.width, d.height);
}

void ImageView::drawRect(const Rect&, GraphicsContext& ctx) {
  if (frameStyle_ != ImageFrameStyle::None) {
    BezierPath p = BezierPath::bezierPathWithRoundedRect(bounds().insetBy(0.5, 0.5), 3, 3);
    ctx.fillPath(p, Color(1, 1, 1, 0.06));
    ctx.strokePath(p, Color(0, 0, 0, 0.25));
  }
  if (image_) ctx.drawImage(image_, imageRect(), enabled_ ? 1.0 : 0.5);
}

}  // namespace ui
