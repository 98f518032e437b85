#pragma once
// Text fields and labels. A field's cell holds its text, font, colours and editability and draws the text in
// its drawing rectangle; editing happens in the window's one field editor, which sits over that rectangle while
// the field is being edited. Fields are flipped (y down).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Application.h"
#include "Control.h"

class QLineEdit;

namespace ui {

class TextField;
class Window;

// Numbers in a text field: what may be typed, and how a value is shown.
class NumberFormatter {
 public:
  std::optional<double> minimum;
  std::optional<double> maximum;
  bool allowsFloats = true;
  int minimumFractionDigits = 0;
  int maximumFractionDigits = 3;
  int minimumIntegerDigits = 1;

  std::string stringFromNumber(double v) const;
  std::optional<double> numberFromString(const std::string& s) const;
  // Whether a text being typed can still become a number within the limits.
  bool isPartialStringValid(const std::string& s) const;
};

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

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual void controlTextDidBeginEditing(TextField&) {}
  virtual void controlTextDidChange(TextField&) {}
  virtual void controlTextDidEndEditing(TextField&) {}
};

// The window's shared editor. It is the window's first responder while a field is edited.
class FieldEditor : public Responder {
 public:
  explicit FieldEditor(Window* window);
  ~FieldEditor() override;

  TextField* editedField() const { return field_.get(); }
  std::string string() const;
  void setString(const std::string& s);
  const Color& insertionPointColor() const { return insertionPointColor_; }
  // Kept for the editor; the caret is drawn in the text colour of the field.
  void setInsertionPointColor(const Color& c) { insertionPointColor_ = c; }
  bool performEditAction(EditAction action);
  void selectAll();

  bool acceptsFirstResponder() const override { return true; }
  bool resignFirstResponder() override;
  Responder* nextResponder() const override;

  // Puts the editor over the field's editing rectangle; ends the edit of another field first.
  void beginEditing(TextField& field);
  // Takes the text back into the field and tells its delegate; the editor leaves the field.
  void endEditing();
  QLineEdit* lineEdit() const;

 private:
  Window* window_;
  Weak<TextField> field_;
  QLineEdit* edit_ = nullptr;
  Color insertionPointColor_ = Color::blackColor();
  bool ending_ = false;
};

class TextField : public Control {
 public:
  explicit TextField(const Rect& frame = Rect());
  explicit TextField(const Coder& coder);
  ~TextField() override;

  // A label: not editable, not selectable, no border, no background.
  static std::unique_ptr<TextField> labelWithString(const std::string& s);
  // An editable field with a bezel.
  static std::unique_ptr<TextField> textFieldWithString(const std::string& s);

  TextFieldCell* cell() const { return cell_.get(); }
  void setCell(std::unique_ptr<TextFieldCell> cell);

  std::string stringValue() const override;
  void setStringValue(const std::string& s) override;
  double doubleValue() const override;
  void setDoubleValue(double v) override;
  AttributedString attributedStringValue() const { return cell_->attributedStringValue(); }
  void setAttributedStringValue(const AttributedString& a) { cell_->setAttributedStringValue(a); }
  const std::string& placeholderString() const { return cell_->placeholderString(); }
  void setPlaceholderString(const std::string& p) { cell_->setPlaceholderString(p); }
  const Font& font() const { return cell_->font(); }
  void setFont(const Font& f) { cell_->setFont(f); }
  OptionalColor textColor() const { return cell_->textColor(); }
  void setTextColor(OptionalColor c) { cell_->setTextColor(std::move(c)); }
  OptionalColor backgroundColor() const { return cell_->backgroundColor(); }
  void setBackgroundColor(OptionalColor c) { cell_->setBackgroundColor(std::move(c)); }
  bool drawsBackground() const { return cell_->drawsBackground(); }
  void setDrawsBackground(bool d) { cell_->setDrawsBackground(d); }
  bool isBordered() const { return cell_->isBordered(); }
  void setBordered(bool b) { cell_->setBordered(b); }
  bool isBezeled() const { return cell_->isBezeled(); }
  void setBezeled(bool b) { cell_->setBezeled(b); }
  bool isEditable() const { return cell_->isEditable(); }
  void setEditable(bool e) { cell_->setEditable(e); }
  bool isSelectable() const { return cell_->isSelectable(); }
  void setSelectable(bool s) { cell_->setSelectable(s); }
  TextAlignment alignment() const { return cell_->alignment(); }
  void setAlignment(TextAlignment a) { cell_->setAlignment(a); }
  const std::shared_ptr<NumberFormatter>& formatter() const { return cell_->formatter(); }
  void setFormatter(std::shared_ptr<NumberFormatter> f) { cell_->setFormatter(std::move(f)); }
  void setEnabled(bool enabled) override;
  // The width and height that fit the text.
  void sizeToFit();

  TextFieldDelegate* delegate() const { return delegate_; }
  void setDelegate(TextFieldDelegate* d) { delegate_ = d; }

  // The field editor while this field is edited, else none.
  FieldEditor* currentEditor() const;
  // Starts editing with all the text selected.
  void selectText();
  // The program-wide key-equivalent addition of every text field: answers true when it took the key, false to
  // leave it, none for the field's own handling (none: the field takes no key equivalents).
  using KeyEquivalentHook = std::function<std::optional<bool>(TextField&, const Event&)>;
  static void setKeyEquivalentHook(KeyEquivalentHook hook);

  bool isFlipped() const override { return true; }
  bool acceptsFirstResponder() const override { return isSelectable() && isEnabled(); }
  bool becomeFirstResponder() override;
  void mouseDown(const Event& e) override;
  bool performKeyEquivalent(const Event& e) override;
  void drawRect(const Rect& dirtyRect, GraphicsContext& ctx) override;
  void setFrame(const Rect& frame) override;

 private:
  friend class FieldEditor;
  void editorChanged();
  void editorEnded(const std::string& text);
  std::unique_ptr<TextFieldCell> cell_;
  TextFieldDelegate* delegate_ = nullptr;
  bool editing_ = false;
};

}  // namespace ui
