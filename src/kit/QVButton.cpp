#include "QVButton.h"

#include "kit/KitSupport.h"
#include "platform/foundation/Log.h"

using namespace ui;

// ---------------------------------------------------------------- QVButtonCell

OptionalColor QVButtonCell::textColor() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return textColor_;
}

void QVButtonCell::setTextColor(OptionalColor c) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    textColor_ = std::move(c);
  }
  changed();
}

EdgeInsets QVButtonCell::texteEdgeInsets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return texteEdgeInsets_;
}

void QVButtonCell::setTexteEdgeInsets(EdgeInsets i) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    texteEdgeInsets_ = i;
  }
  changed();
}

EdgeInsets QVButtonCell::imageEdgeInsets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return imageEdgeInsets_;
}

void QVButtonCell::setImageEdgeInsets(EdgeInsets i) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    imageEdgeInsets_ = i;
  }
  changed();
}

Rect QVButtonCell::insetRect(const Rect& r, const EdgeInsets& i) {
  // Opposite insets move the rectangle by their difference rather than shrinking it by their sum.
  return Rect(r.origin.x + i.left, r.origin.y + i.top, r.size.width - (i.right - i.left),
              r.size.height - (i.bottom - i.top));
}

Rect QVButtonCell::drawTitle(const AttributedString& title, const Rect& frame, View& view, GraphicsContext& ctx) {
  ctx.saveGraphicsState();
  AttributedString coloured = title;
  coloured.attributes.foregroundColor = textColor().value_or(defaultTextColor());
  const Rect r = ButtonCell::drawTitle(coloured, insetRect(frame, texteEdgeInsets()), view, ctx);
  ctx.restoreGraphicsState();
  return r;
}

void QVButtonCell::drawImage(const Image& image, const Rect& frame, View& view, GraphicsContext& ctx) {
  ButtonCell::drawImage(image, insetRect(frame, imageEdgeInsets()), view, ctx);
}

// ---------------------------------------------------------------- QVButton

// Made in code, a button tracks its hover as one decoded from a layout: windows here are all built in code.
QVButton::QVButton(const Rect& frame) : QVButton(frame, OwnTracking{}) { addHoverArea(); }

QVButton::QVButton(const Rect& frame, OwnTracking) : Button(frame) { setCell(std::make_unique<QVButtonCell>()); }

QVButton::QVButton(const Coder& coder) : QVButton(coder, std::make_unique<QVButtonCell>()) {}

QVButton::QVButton(const Coder& coder, std::unique_ptr<ButtonCell> cell) : Button(coder, std::move(cell)) {
  addHoverArea();
}

void QVButton::addHoverArea() {
  // One area over the bounds of this moment, active whether or not the window is key or the button enabled.
  addTrackingArea(std::make_shared<TrackingArea>(
      bounds(), TrackingArea::MouseEnteredAndExited | TrackingArea::MouseMoved | TrackingArea::ActiveAlways, this));
}

void QVButton::setTextColor(OptionalColor c) {
  textColor_ = c;
  if (QVButtonCell* qc = qvCell()) qc->setTextColor(std::move(c));
}

void QVButton::setTexteEdgeInsets(EdgeInsets i) {
  texteEdgeInsets_ = i;
  if (QVButtonCell* qc = qvCell()) qc->setTexteEdgeInsets(i);
}

void QVButton::setImageEdgeInsets(EdgeInsets i) {
  imageEdgeInsets_ = i;
  if (QVButtonCell* qc = qvCell()) qc->setImageEdgeInsets(i);
}

void QVButton::mouseEntered(const Event& e) {
  Button::mouseEntered(e);
  if (canMouseCustomColor || isMouseColor) {
    foundation::consoleLog("-[QVButton mouseEntered:]");
    isEntered_ = true;
    setNeedsDisplay();
  }
  if (mouseEnteredBlock) {
    Block b = mouseEnteredBlock;
    b(*this, e);
  }
}

void QVButton::mouseExited(const Event& e) {
  Button::mouseExited(e);
  if (canMouseCustomColor || isMouseColor) {
    foundation::consoleLog("-[QVButton mouseExited:]");
    isEntered_ = false;
    setNeedsDisplay();
  }
  if (mouseExitedBlock) {
    Block b = mouseExitedBlock;
    b(*this, e);
  }
}

void QVButton::mouseDown(const Event& e) {
  Weak<QVButton> self(this);
  // The press is tracked until its release, and the action sent, before this returns.
  Button::mouseDown(e);
  if (!self) return;
  if (mouseDownBlock) {
    Block b = mouseDownBlock;
    b(*this, e);
  }
  if (self) foundation::consoleLog("-[QVButton mouseDown:]");
}

void QVButton::mouseUp(const Event& e) {
  Button::mouseUp(e);
  foundation::consoleLog("-[QVButton mouseUp:]");
}

void QVButton::drawRect(const Rect& dirtyRect, GraphicsContext& ctx) {
  kit::trace(__func__, __LINE__);
  setWantsLayer(true);
  const Rect b = bounds();
  if (canMouseCustomColor) {
    if (isEntered_)
      ctx.fillLinearGradient(b, Color::rgb255(64, 226, 255), Color::rgb255(23, 52, 216), 90);
    else
      ctx.fillRect(b, Color::rgb255(47, 55, 65));
  } else if (isMouseColor && (isEntered_ || state() == ControlStateValueOn)) {
    ctx.fillRect(b, Color::rgb255(56, 116, 175));
  }
  Button::drawRect(dirtyRect, ctx);
}
