#pragma once
// Buttons: push buttons, check boxes, radio buttons, toggles and image-only buttons. A button's cell holds its
// content (title, images, state, font) and draws it; a subclass of the cell changes how title and image are
// drawn. Buttons are flipped (y down), like the platform's.
//
// A press is tracked until the mouse is released: mouseDown returns only then, after the action was sent for a
// release inside the button. Mouse-up, -entered and -exited have no built-in reaction.
#include <memory>
#include <string>

#include "Control.h"
#include "ControlTypes.h"
#include "Image.h"

namespace ui {

class ButtonCell {
 public:
  ButtonCell();
  virtual ~ButtonCell() = default;

  // The view the cell draws in; changes redraw it.
  View* controlView() const { return controlView_; }
  void setControlView(View* v) { controlView_ = v; }

  const std::string& title() const { return title_.string; }
  void setTitle(const std::string& t);
  // The title with its attributes (set ones, or the font alone).
  AttributedString attributedTitle() const;
  void setAttributedTitle(const AttributedString& t);
  const Image& image() const { return image_; }
  void setImage(const Image& i);
  const Image& alternateImage() const { return alternateImage_; }
  void setAlternateImage(const Image& i);
  int state() const { return state_; }
  void setState(int s);
  bool allowsMixedState = false;
  int nextState() const;
  void setNextState() { setState(nextState()); }
  ButtonType buttonType() const { return type_; }
  void setButtonType(ButtonType t);
  BezelStyle bezelStyle() const { return bezel_; }
  void setBezelStyle(BezelStyle b);
  bool isBordered() const { return bordered_; }
  void setBordered(bool b);
  CellImagePosition imagePosition() const { return imagePosition_; }
  void setImagePosition(CellImagePosition p);
  ImageScaling imageScaling() const { return imageScaling_; }
  void setImageScaling(ImageScaling s);
  const Font& font() const { return font_; }
  void setFont(const Font& f);
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment a);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);
  int highlightsBy() const { return highlightsBy_; }
  void setHighlightsBy(int mask) { highlightsBy_ = mask; }
  int showsStateBy() const { return showsStateBy_; }
  void setShowsStateBy(int mask) { showsStateBy_ = mask; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(const std::string& k) { keyEquivalent_ = k; }
  uint64_t keyEquivalentModifierMask = 0;

  // Drawing: bezel, then image and title in the rectangles the layout gives.
  virtual void drawWithFrame(const Rect& frame, View& view, GraphicsContext& ctx);
  virtual void drawBezelWithFrame(const Rect& frame, View& view, GraphicsContext& ctx);
  virtual void drawImage(const Image& image, const Rect& frame, View& view, GraphicsContext& ctx);
  // Draws the title vertically centred in the rectangle; answers the rectangle the text took.
  virtual Rect drawTitle(const AttributedString& title, const Rect& frame, View& view, GraphicsContext& ctx);
  // The title colour when the attributed title has none.
  virtual Color defaultTitleColor() const;

  Rect imageRectForBounds(const Rect& bounds) const;
  Rect titleRectForBounds(const Rect& bounds) const;
  Size cellSize() const;
  // The image to show now (the alternate one when the state or the press asks for it).
  Image shownImage() const;

 protected:
  void changed();

 private:
  Rect contentRect(const Rect& bounds) const;
  Size fittedImageSize(Size available) const;
  void layout(const Rect& bounds, Rect* imageRect, Rect* titleRect) const;

  View* controlView_ = nullptr;
  AttributedString title_;
  Image image_;
  Image alternateImage_;
  int state_ = ControlStateValueOff;
  ButtonType type_ = ButtonType::MomentaryPushIn;
  BezelStyle bezel_ = BezelStyle::Rounded;
  bool bordered_ = true;
  CellImagePosition imagePosition_ = CellImagePosition::NoImage;
  ImageScaling imageScaling_ = ImageScaling::ProportionallyDown;
  Font font_ = Font::systemFontOfSize(13);
  TextAlignment alignment_ = TextAlignment::Center;
  bool highlighted_ = false;
  int highlightsBy_ = CellMask::PushInCell | CellMask::ChangeGrayCell;
  int showsStateBy_ = CellMask::NoCell;
  bool enabled_ = true;
  std::string keyEquivalent_;
};

class Button : public Control {
 public:
  explicit Button(const Rect& frame = Rect());
  explicit Button(const Coder& coder);
  ~Button() override;

  ButtonCell* cell() const { return cell_.get(); }
  void setCell(std::unique_ptr<ButtonCell> cell);

  const std::string& title() const { return cell_->title(); }
  virtual void setTitle(const std::string& t) { cell_->setTitle(t); }
  AttributedString attributedTitle() const { return cell_->attributedTitle(); }
  void setAttributedTitle(const AttributedString& t) { cell_->setAttributedTitle(t); }
  const Image& image() const { return cell_->image(); }
  void setImage(const Image& i);
  const Image& alternateImage() const { return cell_->alternateImage(); }
  void setAlternateImage(const Image& i) { cell_->setAlternateImage(i); }
  int state() const { return cell_->state(); }
  void setState(int s) { cell_->setState(s); }
  bool allowsMixedState() const { return cell_->allowsMixedState; }
  void setAllowsMixedState(bool a) { cell_->allowsMixedState = a; }
  ButtonType buttonType() const { return cell_->buttonType(); }
  void setButtonType(ButtonType t) { cell_->setButtonType(t); }
  BezelStyle bezelStyle() const { return cell_->bezelStyle(); }
  void setBezelStyle(BezelStyle b) { cell_->setBezelStyle(b); }
  bool isBordered() const { return cell_->isBordered(); }
  void setBordered(bool b) { cell_->setBordered(b); }
  CellImagePosition imagePosition() const { return cell_->imagePosition(); }
  void setImagePosition(CellImagePosition p) { cell_->setImagePosition(p); }
  ImageScaling imageScaling() const { return cell_->imageScaling(); }
  void setImageScaling(ImageScaling s) { cell_->setImageScaling(s); }
  const Font& font() const { return cell_->font(); }
  void setFont(const Font& f) { cell_->setFont(f); }
  TextAlignment alignment() const { return cell_->alignment(); }
  void setAlignment(TextAlignment a) { cell_->setAlignment(a); }
  const std::string& keyEquivalent() const { return cell_->keyEquivalent(); }
  void setKeyEquivalent(const std::string& k) { cell_->setKeyEquivalent(k); }
  bool isHighlighted() const { return cell_->isHighlighted(); }
  void highlight(bool h) { cell_->setHighlighted(h); }
  void setEnabled(bool enabled) override;

  // As a click: highlights, changes the state as the type says and sends the action.
  void performClick();

  std::string stringValue() const override { return title(); }
  void setStringValue(const std::string& s) override { setTitle(s); }
  double doubleValue() const override { return state(); }
  void setDoubleValue(double v) override { setState(static_cast<int>(v)); }

  bool isFlipped() const override { return true; }
  void mouseDown(const Event& e) override;
  bool performKeyEquivalent(const Event& e) override;
  void drawRect(const Rect& dirtyRect, GraphicsContext& ctx) override;

 protected:
  // A decoded button whose layout cell is of a subclass's cell class.
  Button(const Coder& coder, std::unique_ptr<ButtonCell> cell);
  void applyCoder(const Coder& coder);
  // After a click released inside: the state change of the type, then the action.
  void clicked();

 private:
  std::unique_ptr<ButtonCell> cell_;
};

}  // namespace ui
