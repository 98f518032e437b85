#include "Box.h"

namespace ui {

Box::Box(const Rect& frame) : View(frame) {
  content_ = addSubview(std::make_unique<View>(contentRect()));
  content_->setAutoresizingMask(AutoresizingMask::WidthSizable | AutoresizingMask::HeightSizable);
}

Box::Box(const Coder& coder) : Box(coder.frame) {
  setTag(coder.tag);
  setHidden(coder.hidden);
  if (coder.title) title_ = *coder.title;
}

Rect Box::contentRect() const {
  const Rect b = bounds();
  if (type_ == BoxType::Separator) return Rect();
  double top = 0;
  if (type_ == BoxType::Primary && titlePosition_ != TitlePosition::NoTitle && !title_.empty())
    top = titleFont_.lineHeight();
  return Rect(b.minX() + margins_.width, b.minY() + margins_.height, b.width() - 2 * margins_.width,
              b.height() - 2 * margins_.height - top);
}

void Box::setBoxType(BoxType t) {
  type_ = t;
  content_->setFrame(contentRect());
  setNeedsDisplay();
}
void Box::setTitle(const std::string& t) {
  title_ = t;
  content_->setFrame(contentRect());
  setNeedsDisplay();
}
void Box::setTitlePosition(TitlePosition p) {
  titlePosition_ = p;
  content_->setFrame(contentRect());
  setNeedsDisplay();
}
void Box::setTitleFont(const Font& f) {
  titleFont_ = f;
  setNeedsDisplay();
}
void Box::setFillColor(const Color& c) {
  fill_ = c;
  setNeedsDisplay();
}
void Box::setBorderColor(const Color& c) {
  border_ = c;
  setNeedsDisplay();
}
void Box::setBorderWidth(double w) {
  borderWidth_ = w;
  setNeedsDisplay();
}
void Box::setCornerRadius(double r) {
  radius_ = r;
  setNeedsDisplay();
}
void Box::setTransparent(bool t) {
  transparent_ = t;
  setNeedsDisplay();
}
void Box::setContentViewMargins(Size m) {
  margins_ = m;
  content_->setFrame(contentRect());
}

void Box::setFrame(const Rect& frame) {
  View::setFrame(frame);
  content_->setFrame(contentRect());
}

void Box::drawRect(const Rect&, GraphicsContext& ctx) {
  if (transparent_) return;
  const Rect b = bounds();
  if (type_ == BoxType::Separator) {
    if (b.width() >= b.height())
      ctx.fillRect(Rect(b.minX(), b.midY() - 0.5, b.width(), 1), border_);
    else
      ctx.fillRect(Rect(b.midX() - 0.5, b.minY(), 1, b.height()), border_);
    return;
  }
  if (type_ == BoxType::Custom) {
    BezierPath p = BezierPath::bezierPathWithRoundedRect(b.insetBy(borderWidth_ / 2, borderWidth_ / 2), radius_, radius_);
    ctx.fillPath(p, fill_);
    if (borderWidth_ > 0) {
      p.lineWidth = borderWidth_;
      ctx.strokePath(p, border_);
    }
    return;
  }
  const bool titled = titlePosition_ != TitlePosition::NoTitle && !title_.empty();
  const double th = titled ? titleFont_.lineHeight() : 0;
  const Rect group(b.minX() + 0.5, b.minY() + 0.5, b.width() - 1, b.height() - th - 1);
  BezierPath p = BezierPath::bezierPathWithRoundedRect(group, 5, 5);
  ctx.fillPath(p, Color(0, 0, 0, 0.04));
  p.lineWidth = 1;
  ctx.strokePath(p, Color(0, 0, 0, 0.12));
  if (titled)
    ctx.drawText(AttributedString(title_), Rect(b.minX() + 6, b.maxY() - th, b.width() - 12, th), titleFont_,
                 Color::controlTextColor());
}

}  // namespace ui
