#pragma once
// A text field's cell: its text, font, colours and editability; it draws the text in its drawing rectangle.
#include <memory>
#include <string>

#include "Control.h"
#include "NumberFormatter.h"

namespace ui {

class TextFieldCell {
 public:
  TextFieldCell() = default;
  virtual ~TextFieldCell() = default;

  View* controlView() const { return controlView_; }
  void setControlView(View* v) { controlView_ = v; }

  const std::string& stringValue() const { return text_; }
  void setStringValue(const std::string& s);
  AttributedString attributedStringValue() const;
  void setAttributedStringValue(const AttributedString& a);
  const std::string& placeholderString() const { return placeholder_; }
  void setPlaceholderString(const std::string& p);
  const Font& font() const { return font_; }
  void setFont(const Font& f);
  const OptionalColor& textColor() const { return textColor_; }
  void setTextColor(OptionalColor c);
  const OptionalColor& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(OptionalColor c);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool d);
  bool isBordered() const { return bordered_; }
  void setBordered(bool b);
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool b);
  bool isEditable() const { return editable_; }
  void setEditable(bool e);
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool s);
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment a);
  bool wraps() const { return wraps_; }
  void setWraps(bool w);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  const std::shared_ptr<NumberFormatter>& formatter() const { return formatter_; }
  void setFormatter(std::shared_ptr<NumberFormatter> f);

  // Where the text is drawn (and edited) within the bounds.
  virtual Rect drawingRectForBounds(const Rect& bounds) const;
  // The size the content wants within the bounds: one line of the font (or the wrapped text), plus the
  // insets of the border.
  virtual Size cellSizeForBounds(const Rect& bounds) const;
  // Border and background, then the interior.
  virtual void drawWithFrame(const Rect& frame, View& view, GraphicsContext& ctx);
  virtual void drawInteriorWithFrame(const Rect& frame, View& view, GraphicsContext& ctx);
  // Where the field editor goes while the field is edited or selected.
  virtual Rect editingRectForBounds(const Rect& bounds) const { return drawingRectForBounds(bounds); }

 protected:
  void changed();

 private:
  View* controlView_ = nullptr;
  std::string text_;
  TextAttributes attributes_;
  std::string placeholder_;
  Font font_ = Font::systemFontOfSize(13);
  OptionalColor textColor_;
  OptionalColor backgroundColor_;
  bool drawsBackground_ = false;
  bool bordered_ = false;
  bool bezeled_ = false;
  bool editable_ = false;
  bool selectable_ = false;
  TextAlignment alignment_ = TextAlignment::Natural;
  bool wraps_ = false;
  bool enabled_ = true;
  std::shared_ptr<NumberFormatter> formatter_;
};

}  // namespace ui
