#include "HBButton.h"

#include <cfloat>

#include "kit/KitSupport.h"
#include "platform/ui/Window.h"

using namespace ui;

// HBButton tracks entering and leaving with its own area (updateTrackingAreas).
HBButton::HBButton(const Rect& frame) : QVButton(frame, OwnTracking{}) { setUp(); }

// A decoded HBButton keeps the layout's own cell: it declares no cell class of its own.
HBButton::HBButton(const Coder& coder) : QVButton(coder, std::make_unique<ButtonCell>()) { setUp(); }

HBButton::~HBButton() {
  clearLifeToken();
  // A label left in the superview goes with the button.
  if (PWLabel* l = label_.get(); l && l->superview()) l->removeFromSuperview();
}

void HBButton::setUp() {
  cell()->setHighlighted(false);
  cell()->setHighlightsBy(CellMask::NoCell);
  setBordered(false);
  mouseIn = false;
}

void HBButton::setCustomEnabel(bool enabled) {
  customEnabel_ = enabled;
  setAlphaValue(enabled ? 1.0 : 0.4);
}

PWLabel* HBButton::warningLabel() {
  if (PWLabel* l = label_.get()) return l;
  labelStore_ = std::make_unique<PWLabel>();
  PWLabel* l = labelStore_.get();
  label_.reset(l);
  l->setWantsLayer(true);
  l->setAlignment(TextAlignment::Center);
  l->setFont(Font::systemFontOfSize(12));
  l->setTextColor(Color::blackColor());
  l->layer()->setBackgroundColor(Color::rgb255(205, 205, 205));
  l->setEditable(false);
  l->setSelectable(false);
  l->setBordered(false);
  return l;
}

void HBButton::updateImage() {
  if (mouseIn && selectedImage)
    setImage(selectedImage);
  else if (defaultImage)
    setImage(defaultImage);
}

void HBButton::changeImage(const std::string& imageName, const std::string& moveImageName) {
  defaultImage = Image::imageNamed(imageName);
  selectedImage = Image::imageNamed(moveImageName);
  updateImage();
}

Size HBButton::measureSinglelineStringSize(const std::string& text, long fontSize) {
  if (text.empty()) return Size{};
  const Size s = Font::systemFontOfSize(static_cast<double>(fontSize)).sizeOfString(text);
  return Size{std::min<double>(s.width, FLT_MAX), std::min(s.height, 20.0)};
}

void HBButton::warningLabelHiddenOrShow(HBButton* button, const std::string& text, bool isHidden) {
  if (!button) return;
  PWLabel* label = warningLabel();
  const Size size = measureSinglelineStringSize(text, 12);
  // Placed in the button's superview, the label takes its x there too, so it stands right above the button
  // wherever the superview lies (in the content view both agree).
  double x = button->frame().origin.x;
  if (View* s = button->superview()) x = button->convertRectToView(button->bounds(), s).origin.x;
  label->setFrame(Rect(x, button->frame().maxY(), size.width + 15, 20));
  if (text.empty()) return;
  label->setStringValue(text);
  if (!button->window()) return;
  if (isHidden) {
    if (label->superview()) {
      if (auto taken = view_cast<PWLabel>(label->takeFromSuperview())) labelStore_ = std::move(taken);
    }
  } else if (View* superview = button->superview()) {
    if (labelStore_)
      superview->addSubview(std::move(labelStore_));
    else
      superview->addSubview(label);  // already there: to the front
  }
}

void HBButton::updateTrackingAreas() {
  if (trackingArea) removeTrackingArea(trackingArea.get());
  trackingArea = std::make_shared<TrackingArea>(bounds(),
                                                TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveInKeyWindow |
                                                    TrackingArea::AssumeInside | TrackingArea::InVisibleRect,
                                                this);
  addTrackingArea(trackingArea);
}

void HBButton::mouseEntered(const Event&) {
  Weak<HBButton> self(this);
  mouseIn = true;
  updateImage();
  warningLabelHiddenOrShow(this, explainString, false);
  if (self && mDelegate) mDelegate->buttonMouseEnter(*this);
}

void HBButton::mouseExited(const Event&) {
  Weak<HBButton> self(this);
  mouseIn = false;
  updateImage();
  warningLabelHiddenOrShow(this, explainString, true);
  if (self && mDelegate) mDelegate->buttonMouseExited(*this);
}

void HBButton::drawRect(const Rect& dirtyRect, GraphicsContext& ctx) {
  QVButton::drawRect(dirtyRect, ctx);
  kit::trace(__func__, __LINE__);
}
