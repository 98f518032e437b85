#pragma once
// Text fields and labels. A field's cell holds its text, font, colours and editability and draws the text in
// its drawing rectangle; editing happens in the window's one field editor, which sits over that rectangle while
// the field is being edited. Fields are flipped (y down).
// Each class has a header of its own (NumberFormatter.h, TextFieldCell.h, FieldEditor.h); this one includes
// them all, so that users of text fields need only this.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Application.h"
#include "Control.h"
#include "FieldEditor.h"
#include "NumberFormatter.h"
#include "TextFieldCell.h"

namespace ui {

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual void controlTextDidBeginEditing(TextField&) {}
  virtual void controlTextDidChange(TextField&) {}
  virtual void controlTextDidEndEditing(TextField&) {}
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
