#include "PWGraphicButton.h"

#include <algorithm>

#include "kit/KitSupport.h"
#include "platform/foundation/Log.h"

using namespace ui;

PWGraphicButton::PWGraphicButton(const Rect& frame) : Control(frame) { initView(); }
PWGraphicButton::PWGraphicButton(const Coder& coder) : Control(coder) { initView(); }

PWGraphicButton::~PWGraphicButton() { clearLifeToken(); }

void PWGraphicButton::initView() {
  Weak<PWGraphicButton> self(this);
  languageObserver_ = kit::observeLanguageChange([self] {
    if (PWGraphicButton* b = self.get()) b->ChangeLoanguage();
  });
  setMouseDown(false);
  viewTag = 0;
  setViewEnable(true);
  canTransmitEvents = false;
  setEdgeInset(EdgeInsets{});
  setGraphicAlignment(2);
  setImageAlignment(0);
  setGraphicInterval(4);
  setButtonState(0);
  setTitleFontSize(14);
  setNormalColor(Color::whiteColor());
  imageView();
  titleLabel();
  ready_ = true;
}

void PWGraphicButton::setMouseDown(bool down) {
  mouseDown_ = down;
  setNeedsDisplay();
}

ImageView* PWGraphicButton::imageView() {
  if (!imageView_) {
    imageView_ = addSubview(std::make_unique<ImageView>(Rect()));
    imageView_->setImageScaling(ImageScaling::AxesIndependently);
  }
  return imageView_;
}

PWLabel* PWGraphicButton::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = addSubview(std::make_unique<PWLabel>(Rect()));
    titleLabel_->setEditable(false);
    titleLabel_->setSelectable(false);
    titleLabel_->setBordered(false);
    titleLabel_->setDrawsBackground(false);
    titleLabel_->cell()->setWraps(false);  // one line at most
  }
  return titleLabel_;
}

void PWGraphicButton::setViewEnable(bool e) {
  viewEnable_ = e;
  applyState();
}

void PWGraphicButton::setEdgeInset(EdgeInsets i) {
  edgeInset_ = i;
  setTitleString(titleString_, normalImage_);
}

void PWGraphicButton::setGraphicAlignment(int64_t a) {
  graphicAlignment_ = a;
  setTitleString(titleString_, normalImage_);
}

void PWGraphicButton::setImageAlignment(uint64_t a) {
  imageAlignment_ = a;
  setTitleString(titleString_, normalImage_);
}

void PWGraphicButton::setGraphicInterval(double g) {
  graphicInterval_ = g;
  setTitleString(titleString_, normalImage_);
}

void PWGraphicButton::setTitleString(const std::string& t) {
  titleString_ = t;
  setTitleString(t, normalImage_);
}

void PWGraphicButton::setTitleFontSize(double s) {
  titleFontSize_ = s;
  if (!titleString_.empty()) titleLabel()->setFont(Font::systemFontOfSize(s));
}

void PWGraphicButton::setButtonState(uint64_t state) {
  buttonState_ = state;
  applyState();
}

void PWGraphicButton::setNormalColor(OptionalColor c) {
  normalColor_ = std::move(c);
  if (!titleString_.empty()) titleLabel()->setTextColor(normalColor_);
}

void PWGraphicButton::setSelectedColor(OptionalColor c) {
  selectedColor_ = std::move(c);
  if (buttonState_ == 3) applyState();
}

void PWGraphicButton::setNormalImage(const Image& i) {
  normalImage_ = i;
  setTitleString(titleString_, normalImage_);
}

void PWGraphicButton::setSelectedImage(const Image& i) {
  selectedImage_ = i;
  if (buttonState_ == 3) setTitleString(titleString_, selectedImage_);
}

void PWGraphicButton::setNormalBackgroundColor(OptionalColor c) {
  normalBackgroundColor_ = std::move(c);
  layer()->setBackgroundColor(normalBackgroundColor_);
}

void PWGraphicButton::setSelectedBackgroundColor(OptionalColor c) {
  selectedBackgroundColor_ = std::move(c);
  if (buttonState_ == 3) applyState();
}

void PWGraphicButton::setNormalCornerRadius(double r) {
  normalCornerRadius_ = r;
  layer()->setCornerRadius(r);
}

void PWGraphicButton::setSelectedCornerRadius(double r) {
  selectedCornerRadius_ = r;
  if (buttonState_ == 3) applyState();
}

void PWGraphicButton::setNormalBorderWidth(double w) {
  normalBorderWidth_ = w;
  layer()->setBorderWidth(w);
}

void PWGraphicButton::setSelectedBorderWidth(double w) {
  selectedBorderWidth_ = w;
  if (buttonState_ == 3) applyState();
}

void PWGraphicButton::setNormalBorderColor(OptionalColor c) {
  normalBorderColor_ = std::move(c);
  layer()->setBorderColor(normalBorderColor_.value_or(Color::clearColor()));
}

void PWGraphicButton::setSelectedBorderColor(OptionalColor c) {
  selectedBorderColor_ = std::move(c);
  if (buttonState_ == 3) applyState();
}

void PWGraphicButton::setTitleString(const std::string& title, const Image& image) {
  if (!imageView_ || !titleLabel_) return;  // during initView, before the subviews exist
  const Rect f = frame();
  const double W = f.size.width - edgeInset_.left - edgeInset_.right;
  const double H = f.size.height - edgeInset_.top - edgeInset_.bottom;
  const double L = edgeInset_.left, Tp = edgeInset_.top;
  const bool hasImage = bool(image), hasTitle = !title.empty();
  if (!hasImage && !hasTitle) return;  // the subviews keep their frames
  Rect imageRect, titleRect;
  const Size is = image.size();
  if (hasImage && !hasTitle) {
    const double w = std::min(W, is.width), h = std::min(H, is.height);
    const double x = graphicAlignment_ == 0 ? L : graphicAlignment_ == 1 ? L + W - w : L + (W - w) / 2;
    imageRect = Rect(x, Tp + H / 2 - h / 2, w, h);
  } else if (hasTitle && !hasImage) {
    titleRect = Rect(L, Tp, W, H);
  } else {
    const double iw = std::min(is.height > 0 ? H * is.width / is.height : 0, is.width);
    const double ih = std::min(H, is.height);
    const Font font = Font::systemFontOfSize(titleFontSize_);
    const double tw = font.sizeOfString(title).width + 8;
    const double group = iw + graphicInterval_ + tw;
    const double start = graphicAlignment_ == 0 ? L : graphicAlignment_ == 1 ? L + W - group : L + (W - group) / 2;
    const double iy = Tp + H / 2 - ih / 2;
    if (imageAlignment_ == 0) {
      imageRect = Rect(start, iy, iw, ih);
      titleRect = Rect(start + iw + graphicInterval_, Tp, tw, H);
    } else if (imageAlignment_ == 1) {
      titleRect = Rect(start, Tp, tw, H);
      imageRect = Rect(start + tw + graphicInterval_, iy, iw, ih);
    }
  }
  if (hasImage) {
    imageView_->setFrame(imageRect);
    imageView_->setImage(image);
  }
  if (hasTitle) {
    titleLabel_->setFrame(titleRect);
    titleLabel_->setStringValue(title);
    titleLabel_->setFont(Font::systemFontOfSize(titleFontSize_));
    titleLabel_->setAlignment(graphicAlignment_ == 0 ? TextAlignment::Left
                              : graphicAlignment_ == 1 ? TextAlignment::Right
                                                       : TextAlignment::Center);
  }
  applyState();
}

void PWGraphicButton::applyState() {
  if (!titleLabel_ || !imageView_) return;
  Layer* l = layer();
  auto pick = [](const OptionalColor& s, const OptionalColor& n) { return s ? s : n; };
  auto pickNum = [](double s, double n) { return s < 0 ? n : s; };
  if (!viewEnable_) {
    if (normalColor_) titleLabel_->setTextColor(normalColor_->colorWithAlphaComponent(0.35));
    l->setBackgroundColor(normalBackgroundColor_);
    l->setCornerRadius(normalCornerRadius_);
    l->setBorderWidth(normalBorderWidth_);
    l->setBorderColor(normalBorderColor_.value_or(Color::clearColor()));
    return;
  }
  OptionalColor color = normalColor_, bg = normalBackgroundColor_, border = normalBorderColor_;
  Image image = normalImage_;
  double radius = normalCornerRadius_, width = normalBorderWidth_;
  auto take = [&](const OptionalColor& c, const Image& i, const OptionalColor& b, double r, double w, const OptionalColor& bc) {
    color = pick(c, normalColor_);
    image = i ? i : normalImage_;
    bg = pick(b, normalBackgroundColor_);
    radius = pickNum(r, normalCornerRadius_);
    width = pickNum(w, normalBorderWidth_);
    border = pick(bc, normalBorderColor_);
  };
  switch (buttonState_) {
    case 1: take(hoverColor_, hoverImage_, hoverBackgroundColor_, hoverCornerRadius_, hoverBorderWidth_, hoverBorderColor_); break;
    case 2: take(highlightColor_, highlightImage_, highlightBackgroundColor_, highlightCornerRadius_, highlightBorderWidth_, highlightBorderColor_); break;
    case 3: take(selectedColor_, selectedImage_, selectedBackgroundColor_, selectedCornerRadius_, selectedBorderWidth_, selectedBorderColor_); break;
    default: break;
  }
  titleLabel_->setTextColor(color);
  if (image) imageView_->setImage(image);
  l->setBackgroundColor(bg);
  l->setCornerRadius(radius);
  l->setBorderWidth(width);
  l->setBorderColor(border.value_or(Color::clearColor()));
}

void PWGraphicButton::ChangeLoanguage() {
  foundation::consoleLog("%s", "-[PWGraphicButton ChangeLoanguage:]");
  setNeedsLayout(true);
  setNeedsDisplay(true);
  for (View* v : subviews()) {
    v->setNeedsLayout(true);
    v->setNeedsDisplay(true);
  }
}

void PWGraphicButton::setFrame(const Rect& frame) {
  Control::setFrame(frame);
  if (ready_) setTitleString(titleString_, normalImage_);
}

void PWGraphicButton::layout() {
  Control::layout();
  applyState();
}

void PWGraphicButton::viewWillMoveToSuperview(View* newSuperview) {
  Control::viewWillMoveToSuperview(newSuperview);
  if (buttonState_ != 3) setButtonState(0);
}

void PWGraphicButton::updateTrackingAreas() {
  if (area_) removeTrackingArea(area_.get());
  area_ = std::make_shared<TrackingArea>(bounds(), TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveInKeyWindow, this);
  addTrackingArea(area_);
}

void PWGraphicButton::mouseEntered(const Event&) {
  if (buttonState_ != 3) setButtonState(1);
}

void PWGraphicButton::mouseExited(const Event&) {
  if (buttonState_ != 3) setButtonState(0);
}

void PWGraphicButton::mouseDown(const Event& e) {
  if (canTransmitEvents) Control::mouseDown(e);
  if (mouseInRect(convertPointFromView(e.locationInWindow, nullptr), bounds())) setMouseDown(true);
  if (buttonState_ != 3) setButtonState(2);
}

void PWGraphicButton::mouseUp(const Event& e) {
  Weak<PWGraphicButton> self(this);
  if (canTransmitEvents) Control::mouseUp(e);
  if (!self) return;
  const bool inside = mouseInRect(convertPointFromView(e.locationInWindow, nullptr), bounds());
  if (buttonState_ != 3) setButtonState(inside ? 1 : 0);
  if (mouseDown_) {
    setMouseDown(false);
    if (inside && action()) sendAction();
  }
}
