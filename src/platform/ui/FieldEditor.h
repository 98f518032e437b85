#pragma once
// The window's one field editor: a native line edit put over the field being edited.
#include <string>

#include "Application.h"
#include "Color.h"
#include "Responder.h"
#include "Weak.h"

class QLineEdit;

namespace ui {

class TextField;
class Window;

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

}  // namespace ui
