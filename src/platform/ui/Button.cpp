#include "Button.h"

#include <QPainter>
#include <algorithm>
#include <cctype>

#include "Window.h"

namespace ui {

// ---------------------------------------------------------------- ButtonCell

ButtonCell::ButtonCell() = default;

void ButtonCell::changed() {
  if (controlView_) controlView_->setNeedsDisplay();
}

void ButtonCell::setTitle(const std::string& t) {
  title_.string = t;
  changed();
}

AttributedString ButtonCell::attributedTitle() const {
  AttributedString a = title_;
  if (!a.attributes.font) a.attributes.font = font_;
  return a;
}

void ButtonCell::setAttributedTitle(const AttributedString& t) {
  title_ = t;
  if (t.attributes.font) font_ = *t.attributes.font;
  changed();
}

void ButtonCell::setImage(const Image& i) {
  image_ = i;
  if (i && imagePosition_ == CellImagePosition::NoImage)
    imagePosition_ = title_.empty() ? CellImagePosition::ImageOnly : CellImagePosition::ImageLeft;
  changed();
}

void ButtonCell::setAlternateImage(const Image& i) {
  alternateImage_ = i;
  changed();
}

void ButtonCell::setState(int s) {
  if (s == ControlStateValueMixed && !allowsMixedState) s = ControlStateValueOn;
  if (s != ControlStateValueOff && s != ControlStateValueMixed) s = ControlStateValueOn;
  state_ = s;
  changed();
}

int ButtonCell::nextState() const {
  if (allowsMixedState) {
    if (state_ == ControlStateValueOff) return ControlStateValueOn;
    if (state_ == ControlStateValueOn) return ControlStateValueMixed;
    return ControlStateValueOff;
  }
  return state_ == ControlStateValueOff ? ControlStateValueOn : ControlStateValueOff;
}

void ButtonCell::setButtonType(ButtonType t) {
  using namespace CellMask;
  type_ = t;
  switch (t) {
    case ButtonType::MomentaryLight: highlightsBy_ = ChangeGrayCell | ChangeBackgroundCell; showsStateBy_ = NoCell; break;
    case ButtonType::MomentaryPushIn: highlightsBy_ = PushInCell | ChangeGrayCell; showsStateBy_ = NoCell; break;
    case ButtonType::MomentaryChange: highlightsBy_ = ContentsCell; showsStateBy_ = NoCell; break;
    case ButtonType::PushOnPushOff: highlightsBy_ = PushInCell | ChangeGrayCell; showsStateBy_ = ChangeBackgroundCell | ChangeGrayCell; break;
    case ButtonType::OnOff: highlightsBy_ = ChangeBackgroundCell; showsStateBy_ = ChangeBackgroundCell; break;
    case ButtonType::Toggle: highlightsBy_ = PushInCell | ContentsCell; showsStateBy_ = ContentsCell; break;
    case ButtonType::Switch:
    case ButtonType::Radio:
      highlightsBy_ = ContentsCell;
      showsStateBy_ = ContentsCell;
      alignment_ = TextAlignment::Left;
      bordered_ = false;
      break;
  }
  changed();
}

void ButtonCell::setBezelStyle(BezelStyle b) {
  bezel_ = b;
  changed();
}
void ButtonCell::setBordered(bool b) {
  bordered_ = b;
  changed();
}
void ButtonCell::setImagePosition(CellImagePosition p) {
  imagePosition_ = p;
  changed();
}
void ButtonCell::setImageScaling(ImageScaling s) {
  imageScaling_ = s;
  changed();
}
void ButtonCell::setFont(const Font& f) {
  font_ = f;
  if (title_.attributes.font) title_.attributes.font = f;
  changed();
}
void ButtonCell::setAlignment(TextAlignment a) {
  alignment_ = a;
  changed();
}
void ButtonCell::setHighlighted(bool h) {
  if (highlighted_ == h) return;
  highlighted_ = h;
  changed();
}
void ButtonCell::setEnabled(bool e) {
  enabled_ = e;
  changed();
}

Color ButtonCell::defaultTitleColor() const {
  return enabled_ ? Color::controlTextColor() : Color::disabledControlTextColor();
}

Image ButtonCell::shownImage() const {
  using namespace CellMask;
  const bool alternate = (highlighted_ && (highlightsBy_ & ContentsCell)) ||
                         (state_ == ControlStateValueOn && (showsStateBy_ & ContentsCell));
  if (alternate && alternateImage_) return alternateImage_;
  return image_;
}

namespace {

constexpr double kBoxSize = 14;  // check box and radio button

bool isCheckOrRadio(ButtonType t) { return t == ButtonType::Switch || t == ButtonType::Radio; }

}  // namespace

Rect ButtonCell::contentRect(const Rect& bounds) const {
  if (isCheckOrRadio(type_)) return Rect(bounds.minX() + kBoxSize + 4, bounds.minY(), bounds.width() - kBoxSize - 4, bounds.height());
  if (bordered_) return bounds.insetBy(6, 2);
  return bounds;
}

Size ButtonCell::fittedImageSize(Size available) const {
  const Size s = shownImage().size();
  if (s.width <= 0 || s.height <= 0) return Size{};
  switch (imageScaling_) {
    case ImageScaling::None: return s;
    case ImageScaling::AxesIndependently: return available;
    case ImageScaling::ProportionallyUpOrDown: {
      const double k = std::min(available.width / s.width, available.height / s.height);
      return Size{s.width * k, s.height * k};
    }
    case ImageScaling::ProportionallyDown: {
      const double k = std::min({1.0, available.width / s.width, available.height / s.height});
      return Size{s.width * std::max(0.0, k), s.height * std::max(0.0, k)};
    }
  }
  return s;
}

void ButtonCell::layout(const Rect& bounds, Rect* imageRect, Rect* titleRect) const {
  const Rect c = contentRect(bounds);
  const bool hasImage = bool(shownImage()) && imagePosition_ != CellImagePosition::NoImage;
  const bool hasTitle = !title_.empty() && imagePosition_ != CellImagePosition::ImageOnly;
  *imageRect = Rect();
  *titleRect = hasTitle ? c : Rect();
  if (!hasImage) return;
  auto centred = [](const Rect& area, Size s) {
    return Rect(area.minX() + (area.width() - s.width) / 2, area.minY() + (area.height() - s.height) / 2, s.width, s.height);
  };
  const double gap = 3;
  const double lineH = font_.lineHeight();
  switch (imagePosition_) {
    case CellImagePosition::ImageOnly:
    case CellImagePosition::ImageOverlaps:
      *imageRect = centred(c, fittedImageSize(c.size));
      break;
    case CellImagePosition::ImageLeft:
    case CellImagePosition::ImageLeading:
    case CellImagePosition::ImageRight:
    case CellImagePosition::ImageTrailing: {
      const Size s = fittedImageSize(c.size);
      const bool left = imagePosition_ == CellImagePosition::ImageLeft || imagePosition_ == CellImagePosition::ImageLeading;
      if (!hasTitle) {
        *imageRect = centred(c, s);
        break;
      }
      const double textW = std::min(font_.sizeOfString(title_.string).width, c.width() - s.width - gap);
      const double groupW = s.width + gap + textW;
      const double x0 = alignment_ == TextAlignment::Left ? c.minX()
                        : alignment_ == TextAlignment::Right ? c.maxX() - groupW
                                                              : c.minX() + (c.width() - groupW) / 2;
      const double iy = c.minY() + (c.height() - s.height) / 2;
      if (left) {
        *imageRect = Rect(x0, iy, s.width, s.height);
        *titleRect = Rect(x0 + s.width + gap, c.minY(), textW, c.height());
      } else {
        *titleRect = Rect(x0, c.minY(), textW, c.height());
        *imageRect = Rect(x0 + textW + gap, iy, s.width, s.height);
      }
      break;
    }
    case CellImagePosition::ImageAbove:
    case CellImagePosition::ImageBelow: {
      if (!hasTitle) {
        *imageRect = centred(c, fittedImageSize(c.size));
        break;
      }
      const double titleH = std::min(lineH, c.height());
      const Rect imageArea(c.minX(), c.minY() + (imagePosition_ == CellImagePosition::ImageBelow ? titleH : 0),
                           c.width(), std::max(0.0, c.height() - titleH - gap));
      *imageRect = centred(imageArea, fittedImageSize(imageArea.size));
      *titleRect = imagePosition_ == CellImagePosition::ImageAbove ? Rect(c.minX(), c.maxY() - titleH, c.width(), titleH)
                                                                   : Rect(c.minX(), c.minY(), c.width(), titleH);
      break;
    }
    case CellImagePosition::NoImage: break;
  }
}

Rect ButtonCell::imageRectForBounds(const Rect& bounds) const {
  Rect i, t;
  layout(bounds, &i, &t);
  return i;
}

Rect ButtonCell::titleRectForBounds(const Rect& bounds) const {
  Rect i, t;
  layout(bounds, &i, &t);
  return t;
}

Size ButtonCell::cellSize() const {
  const Size t = font_.sizeOfString(title_.string);
  const Size i = image_.size();
  double w = t.width, h = t.height;
  if (image_ && imagePosition_ != CellImagePosition::NoImage) {
    if (imagePosition_ == CellImagePosition::ImageAbove || imagePosition_ == CellImagePosition::ImageBelow) {
      w = std::max(w, i.width);
      h += i.height + 3;
    } else if (imagePosition_ == CellImagePosition::ImageOnly || imagePosition_ == CellImagePosition::ImageOverlaps) {
      w = std::max(w, i.width);
      h = std::max(h, i.height);
    } else {
      w += i.width + 3;
      h = std::max(h, i.height);
    }
  }
  if (isCheckOrRadio(type_)) w += kBoxSize + 4;
  if (bordered_) {
    w += 12;
    h += 4;
  }
  return Size{w, h};
}

void ButtonCell::drawBezelWithFrame(const Rect& frame, View&, GraphicsContext& ctx) {
  using namespace CellMask;
  if (isCheckOrRadio(type_)) {
    const Rect box(frame.minX() + 1, frame.minY() + (frame.height() - kBoxSize) / 2, kBoxSize, kBoxSize);
    const bool on = state_ != ControlStateValueOff;
    const Color accent = Color::rgb255(0, 122, 255);
    const Color fill = on ? accent : Color::whiteColor();
    BezierPath shape = type_ == ButtonType::Radio ? BezierPath::bezierPathWithOvalInRect(box)
                                                  : BezierPath::bezierPathWithRoundedRect(box, 3, 3);
    ctx.saveGraphicsState();
    if (!enabled_) ctx.setAlpha(0.5);
    ctx.fillPath(shape, highlighted_ ? fill.colorWithAlphaComponent(0.7) : fill);
    if (!on) {
      shape.lineWidth = 1;
      ctx.strokePath(shape, Color(0, 0, 0, 0.35));
    }
    if (type_ == ButtonType::Radio && on) {
      ctx.fillPath(BezierPath::bezierPathWithOvalInRect(box.insetBy(4.5, 4.5)), Color::whiteColor());
    } else if (state_ == ControlStateValueOn) {
      BezierPath tick;
      tick.moveToPoint({box.minX() + 3, box.midY()});
      tick.lineToPoint({box.minX() + 6, box.maxY() - 3.5});
      tick.lineToPoint({box.maxX() - 3, box.minY() + 3.5});
      tick.lineWidth = 2;
      ctx.strokePath(tick, Color::whiteColor());
    } else if (state_ == ControlStateValueMixed) {
      ctx.fillRect(Rect(box.minX() + 3, box.midY() - 1, box.width() - 6, 2), Color::whiteColor());
    }
    ctx.restoreGraphicsState();
    return;
  }
  if (!bordered_) return;
  const bool pressed = highlighted_ && (highlightsBy_ & (PushInCell | ChangeGrayCell | ChangeBackgroundCell));
  const bool onLook = state_ == ControlStateValueOn && (showsStateBy_ & (ChangeBackgroundCell | ChangeGrayCell));
  const Rect r = frame.insetBy(1, 1);
  const double radius = bezel_ == BezelStyle::Rounded ? 5 : bezel_ == BezelStyle::Inline ? r.height() / 2 : 2;
  BezierPath shape = BezierPath::bezierPathWithRoundedRect(r, radius, radius);
  Color fill = onLook ? Color::rgb255(0, 122, 255) : Color::whiteColor();
  if (pressed) fill = onLook ? Color::rgb255(0, 96, 210) : Color::rgb255(210, 210, 214);
  ctx.saveGraphicsState();
  if (!enabled_) ctx.setAlpha(0.6);
  ctx.fillPath(shape, fill);
  shape.lineWidth = 1;
  ctx.strokePath(shape, Color(0, 0, 0, 0.22));
  ctx.restoreGraphicsState();
}

void ButtonCell::drawImage(const Image& image, const Rect& frame, View&, GraphicsContext& ctx) {
  if (!image || frame.isEmpty()) return;
  const double alpha = enabled_ ? 1.0 : 0.5;
  const bool darken = highlighted_ && !bordered_ && (highlightsBy_ & (CellMask::ChangeGrayCell | CellMask::PushInCell));
  if (!darken) {
    ctx.drawImage(image, frame, alpha);
    return;
  }
  // A pressed borderless button shows its image darker.
  QImage tinted = image.toQImage(2.0);
  {
    QPainter p(&tinted);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(tinted.rect(), QColor(0, 0, 0, 90));
  }
  ctx.drawImage(Image::fromQImage(tinted, 2.0), frame, alpha);
}

Rect ButtonCell::drawTitle(const AttributedString& title, const Rect& frame, View&, GraphicsContext& ctx) {
  if (title.empty() || frame.width() <= 0) return Rect(frame.origin, Size{});
  const Font f = title.attributes.font ? *title.attributes.font : font_;
  const double h = f.lineHeight();
  // Vertically centred in the rectangle (y grows downwards in a button).
  const double y = frame.minY() + (frame.height() - h) / 2;
  Rect r(frame.minX(), ctx.isFlipped() ? y : frame.maxY() - (frame.height() - h) / 2 - h, frame.width(), h);
  Color color = defaultTitleColor();
  if (title.attributes.foregroundColor) color = *title.attributes.foregroundColor;
  if (!enabled_) color = color.colorWithAlphaComponent(color.alphaComponent() * 0.5);
  AttributedString t = title;
  t.attributes.foregroundColor = color;
  return ctx.drawText(t, r, f, color, alignment_);
}

void ButtonCell::drawWithFrame(const Rect& frame, View& view, GraphicsContext& ctx) {
  drawBezelWithFrame(frame, view, ctx);
  Rect imageRect, titleRect;
  layout(frame, &imageRect, &titleRect);
  if (!imageRect.isEmpty()) drawImage(shownImage(), imageRect, view, ctx);
  if (!titleRect.isEmpty()) drawTitle(attributedTitle(), titleRect, view, ctx);
}

// ---------------------------------------------------------------- Button

Button::Button(const Rect& frame) : Control(frame), cell_(std::make_unique<ButtonCell>()) {
  cell_->setControlView(this);
}

Button::Button(const Coder& coder) : Button(coder, std::make_unique<ButtonCell>()) {}

Button::Button(const Coder& coder, std::unique_ptr<ButtonCell> cell) : Control(coder), cell_(std::move(cell)) {
  cell_->setControlView(this);
  applyCoder(coder);
}

Button::~Button() { clearLifeToken(); }

void Button::applyCoder(const Coder& c) {
  if (c.buttonType) cell_->setButtonType(*c.buttonType);
  if (c.bezelStyle) cell_->setBezelStyle(*c.bezelStyle);
  if (c.bordered) cell_->setBordered(*c.bordered);
  if (c.font) cell_->setFont(*c.font);
  if (c.title) cell_->setTitle(*c.title);
  if (c.image) cell_->setImage(c.image);
  if (c.alternateImage) cell_->setAlternateImage(c.alternateImage);
  if (c.imagePosition) cell_->setImagePosition(*c.imagePosition);
  if (c.alignment) cell_->setAlignment(*c.alignment);
  if (c.state) cell_->setState(*c.state);
  cell_->setEnabled(c.enabled);
}

void Button::setCell(std::unique_ptr<ButtonCell> cell) {
  if (!cell) return;
  cell_ = std::move(cell);
  cell_->setControlView(this);
  cell_->setEnabled(isEnabled());
  setNeedsDisplay();
}

void Button::setImage(const Image& i) { cell_->setImage(i); }

void Button::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  cell_->setEnabled(enabled);
}

void Button::clicked() {
  switch (buttonType()) {
    case ButtonType::PushOnPushOff:
    case ButtonType::Toggle:
    case ButtonType::Switch:
    case ButtonType::OnOff:
      cell_->setNextState();
      break;
    case ButtonType::Radio:
      cell_->setState(ControlStateValueOn);
      // Radio buttons of one superview form a group.
      if (View* s = superview())
        for (View* v : s->subviews())
          if (auto* b = dynamic_cast<Button*>(v); b && b != this && b->buttonType() == ButtonType::Radio)
            b->setState(ControlStateValueOff);
      break;
    default:
      break;
  }
  sendAction();
}

void Button::performClick() {
  if (!isEnabled()) return;
  clicked();
}

void Button::mouseDown(const Event& e) {
  if (!isEnabled()) return;
  Window* w = window();
  if (!w) return;
  Weak<Button> self(this);
  cell_->setHighlighted(true);
  bool inside = true;
  const Event up = w->trackMouse(e, [&](const Event& drag) {
    if (!self) return;
    inside = mouseInRect(convertPointFromView(drag.locationInWindow, nullptr), bounds());
    cell_->setHighlighted(inside);
  });
  if (!self) return;
  inside = mouseInRect(convertPointFromView(up.locationInWindow, nullptr), bounds());
  cell_->setHighlighted(false);
  if (inside) clicked();
}

bool Button::performKeyEquivalent(const Event& e) {
  const std::string& k = keyEquivalent();
  if (k.empty() || !isEnabled() || isHiddenOrHasHiddenAncestor() || e.type != EventType::KeyDown) return false;
  const uint64_t relevant = ModifierFlag::Command | ModifierFlag::Option | ModifierFlag::Control;
  if ((e.modifierFlags & relevant) != (cell_->keyEquivalentModifierMask & relevant)) return false;
  std::string got = e.charactersIgnoringModifiers;
  if (got.size() == 1 && k.size() == 1) {
    if (std::tolower(static_cast<unsigned char>(got[0])) != std::tolower(static_cast<unsigned char>(k[0]))) return false;
  } else if (got != k) {
    return false;
  }
  performClick();
  return true;
}

void Button::drawRect(const Rect&, GraphicsContext& ctx) { cell_->drawWithFrame(bounds(), *this, ctx); }

}  // namespace ui
