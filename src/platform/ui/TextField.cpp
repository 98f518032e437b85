#include "TextField.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QValidator>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Internal.h"
#include "Window.h"

namespace ui {
namespace {

TextField::KeyEquivalentHook& keyHook() {
  static TextField::KeyEquivalentHook hook;
  return hook;
}

Qt::Alignment qtAlignment(TextAlignment a) {
  switch (a) {
    case TextAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case TextAlignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Keeps what is typed a possible number of the formatter.
class FormatterValidator : public QValidator {
 public:
  FormatterValidator(std::shared_ptr<NumberFormatter> f, QObject* parent) : QValidator(parent), f_(std::move(f)) {}
  State validate(QString& input, int&) const override {
    return f_->isPartialStringValid(input.toStdString()) ? Acceptable : Invalid;
  }

 private:
  std::shared_ptr<NumberFormatter> f_;
};

// Tab ends the edit instead of moving Qt's focus.
class EditorKeys : public QObject {
 public:
  explicit EditorKeys(Window* w) : QObject(nullptr), window_(w) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
        if (Window* w = window_.get()) w->makeFirstResponder(nullptr);
        return true;
      }
    }
    return false;
  }

 private:
  Weak<Window> window_;
};

}  // namespace

// ---------------------------------------------------------------- NumberFormatter

std::string NumberFormatter::stringFromNumber(double v) const {
  int digits = allowsFloats ? maximumFractionDigits : 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  std::string s = buf;
  if (digits > 0) {
    // Trailing zeros beyond the minimum go.
    size_t dot = s.find('.');
    size_t keep = dot + 1 + static_cast<size_t>(std::max(0, minimumFractionDigits));
    while (s.size() > keep && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (minimumIntegerDigits > 1) {
    bool neg = !s.empty() && s[0] == '-';
    std::string body = neg ? s.substr(1) : s;
    size_t intLen = body.find('.') == std::string::npos ? body.size() : body.find('.');
    while (intLen < static_cast<size_t>(minimumIntegerDigits)) {
      body.insert(body.begin(), '0');
      ++intLen;
    }
    s = (neg ? "-" : "") + body;
  }
  return s;
}

std::optional<double> NumberFormatter::numberFromString(const std::string& s) const {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (!end || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  if (!allowsFloats && v != std::floor(v)) return std::nullopt;
  if (minimum && v < *minimum) return std::nullopt;
  if (maximum && v > *maximum) return std::nullopt;
  return v;
}

bool NumberFormatter::isPartialStringValid(const std::string& s) const {
  if (s.empty()) return true;
  const bool negAllowed = !minimum || *minimum < 0;
  size_t i = 0;
  if (s[0] == '-') {
    if (!negAllowed) return false;
    i = 1;
  }
  bool dot = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '.' && allowsFloats && !dot) {
      dot = true;
      continue;
    }
    if (s[i] < '0' || s[i] > '9') return false;
  }
  if (s == "-" || s == "." || s == "-.") return true;
  const double v = std::strtod(s.c_str(), nullptr);
  if (maximum && v > *maximum && v >= 0) return false;
  if (minimum && v < *minimum && v < 0) return false;
  return true;
}

// ---------------------------------------------------------------- TextFieldCell

void TextFieldCell::changed() {
  if (controlView_) controlView_->setNeedsDisplay();
}

void TextFieldCell::setStringValue(const std::string& s) {
  text_ = s;
  changed();
}

AttributedString TextFieldCell::attributedStringValue() const {
  AttributedString a(text_, attributes_);
  if (!a.attributes.font) a.attributes.font = font_;
  if (!a.attributes.foregroundColor && textColor_) a.attributes.foregroundColor = textColor_;
  return a;
}

void TextFieldCell::setAttributedStringValue(const AttributedString& a) {
  text_ = a.string;
  attributes_ = a.attributes;
  changed();
}

void TextFieldCell::setPlaceholderString(const std::string& p) {
  placeholder_ = p;
  changed();
}
void TextFieldCell::setFont(const Font& f) {
  font_ = f;
  changed();
}
void TextFieldCell::setTextColor(OptionalColor c) {
  textColor_ = std::move(c);
  changed();
}
void TextFieldCell::setBackgroundColor(OptionalColor c) {
  backgroundColor_ = std::move(c);
  changed();
}
void TextFieldCell::setDrawsBackground(bool d) {
  drawsBackground_ = d;
  changed();
}
void TextFieldCell::setBordered(bool b) {
  bordered_ = b;
  changed();
}
void TextFieldCell::setBezeled(bool b) {
  bezeled_ = b;
  changed();
}
void TextFieldCell::setEditable(bool e) {
  editable_ = e;
  changed();
}
void TextFieldCell::setSelectable(bool s) {
  selectable_ = s;
  changed();
}
void TextFieldCell::setAlignment(TextAlignment a) {
  alignment_ = a;
  changed();
}
void TextFieldCell::setWraps(bool w) {
  wraps_ = w;
  changed();
}
void TextFieldCell::setEnabled(bool e) {
  enabled_ = e;
  changed();
}
void TextFieldCell::setFormatter(std::shared_ptr<NumberFormatter> f) {
  formatter_ = std::move(f);
  changed();
}

Rect TextFieldCell::drawingRectForBounds(const Rect& bounds) const {
  if (bezeled_ || bordered_) return bounds.insetBy(3, 2);
  return bounds.insetBy(2, 0);
}

Size TextFieldCell::cellSizeForBounds(const Rect& bounds) const {
  const double inset = (bezeled_ || bordered_) ? 2 : 0;
  const double hInset = (bezeled_ || bordered_) ? 3 : 2;
  const Font f = attributes_.font ? *attributes_.font : font_;
  Size s = wraps_ ? f.boundingSizeOfString(text_, std::max(0.0, bounds.width() - 2 * hInset))
                  : f.sizeOfString(text_);
  if (text_.empty()) s.height = f.lineHeight();
  return Size{s.width + 2 * hInset, s.height + 2 * inset};
}

void TextFieldCell::drawWithFrame(const Rect& frame, View& view, GraphicsContext& ctx) {
  if (drawsBackground_ || bezeled_) {
    Color bg = backgroundColor_ ? *backgroundColor_ : Color::textBackgroundColor();
    ctx.fillRect(frame, bg);
  }
  if (bezeled_ || bordered_) ctx.strokeRect(frame.insetBy(0.5, 0.5), Color(0, 0, 0, bezeled_ ? 0.25 : 0.6), 1);
  drawInteriorWithFrame(frame, view, ctx);
}

void TextFieldCell::drawInteriorWithFrame(const Rect& frame, View&, GraphicsContext& ctx) {
  const Rect r = drawingRectForBounds(frame);
  Color color = textColor_ ? *textColor_ : Color::controlTextColor();
  if (!enabled_) color = color.colorWithAlphaComponent(color.alphaComponent() * 0.5);
  if (text_.empty()) {
    if (!placeholder_.empty())
      ctx.drawText(AttributedString(placeholder_), r, font_, Color(0, 0, 0, 0.3), alignment_, wraps_);
    return;
  }
  ctx.drawText(attributedStringValue(), r, font_, color, alignment_, wraps_);
}

// ---------------------------------------------------------------- FieldEditor

FieldEditor::FieldEditor(Window* window) : window_(window) {}

FieldEditor::~FieldEditor() {
  clearLifeToken();
  endEditing();
  if (edit_) {
    QObject::disconnect(edit_, &QObject::destroyed, nullptr, nullptr);
    delete edit_;
  }
}

QLineEdit* FieldEditor::lineEdit() const { return edit_; }

std::string FieldEditor::string() const { return edit_ ? edit_->text().toStdString() : std::string(); }

void FieldEditor::setString(const std::string& s) {
  if (edit_) edit_->setText(QString::fromStdString(s));
}

void FieldEditor::selectAll() {
  if (edit_) edit_->selectAll();
}

bool FieldEditor::performEditAction(EditAction action) {
  if (!edit_ || !field_) return false;
  switch (action) {
    case EditAction::Cut: edit_->cut(); break;
    case EditAction::Copy: edit_->copy(); break;
    case EditAction::Paste: edit_->paste(); break;
    case EditAction::SelectAll: edit_->selectAll(); break;
  }
  return true;
}

Responder* FieldEditor::nextResponder() const { return field_.get(); }

bool FieldEditor::resignFirstResponder() {
  endEditing();
  return true;
}

void FieldEditor::beginEditing(TextField& field) {
  if (field_.get() == &field) return;
  if (field_) endEditing();
  if (!edit_) {
    edit_ = new QLineEdit(window_->widget());
    edit_->setFrame(false);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    auto* keys = new EditorKeys(window_);
    keys->setParent(edit_);
    edit_->installEventFilter(keys);
    // The editor dies with the widget of a field destroyed while it was edited.
    QObject::connect(edit_, &QObject::destroyed, [this] { edit_ = nullptr; });
    QObject::connect(edit_, &QLineEdit::textEdited, [this](const QString&) {
      if (TextField* f = field_.get()) f->editorChanged();
    });
    QObject::connect(edit_, &QLineEdit::returnPressed, [this] {
      TextField* f = field_.get();
      if (!f) return;
      Weak<TextField> w(f);
      f->cell()->setStringValue(edit_->text().toStdString());
      f->sendAction();
      if (w && edit_) edit_->selectAll();
    });
  }
  field_.reset(&field);
  TextFieldCell* cell = field.cell();
  edit_->setParent(field.widget());
  edit_->setText(QString::fromStdString(cell->stringValue()));
  edit_->setReadOnly(!cell->isEditable());
  edit_->setFont(cell->font().toQFont());
  edit_->setAlignment(qtAlignment(cell->alignment()));
  edit_->setPlaceholderText(QString::fromStdString(cell->placeholderString()));
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, (cell->textColor() ? *cell->textColor() : Color::controlTextColor()).toQColor());
  edit_->setPalette(pal);
  edit_->setAutoFillBackground(false);
  edit_->setStyleSheet("QLineEdit { background: transparent; border: none; padding: 0px; }");
  edit_->setValidator(cell->formatter() ? new FormatterValidator(cell->formatter(), edit_) : nullptr);
  const Rect r = cell->editingRectForBounds(field.bounds());
  edit_->setGeometry(detail::toQRect(r));
  edit_->show();
  edit_->setFocus(Qt::OtherFocusReason);
  edit_->selectAll();
  window_->setFirstResponderDirect(this);
}

void FieldEditor::endEditing() {
  if (ending_) return;
  TextField* f = field_.get();
  if (!f || !edit_) {
    field_.reset(nullptr);
    return;
  }
  ending_ = true;
  const std::string text = edit_->text().toStdString();
  field_.reset(nullptr);
  edit_->clearFocus();
  edit_->hide();
  edit_->setParent(window_->widget());
  if (window_->first_.get() == this) window_->first_.reset(nullptr);
  ending_ = false;
  f->editorEnded(text);
}

// ---------------------------------------------------------------- TextField

TextField::TextField(const Rect& frame) : Control(frame), cell_(std::make_unique<TextFieldCell>()) {
  cell_->setControlView(this);
}

TextField::TextField(const Coder& c) : TextField(c.frame) {
  setTag(c.tag);
  setHidden(c.hidden);
  setEnabled(c.enabled);
  if (c.stringValue) cell_->setStringValue(*c.stringValue);
  if (c.font) cell_->setFont(*c.font);
  if (c.textColor) cell_->setTextColor(*c.textColor);
  if (c.backgroundColor) cell_->setBackgroundColor(*c.backgroundColor);
  if (c.alignment) cell_->setAlignment(*c.alignment);
  if (c.editable) cell_->setEditable(*c.editable);
  if (c.selectable) cell_->setSelectable(*c.selectable);
  if (c.drawsBackground) cell_->setDrawsBackground(*c.drawsBackground);
  if (c.bezeled) cell_->setBezeled(*c.bezeled);
  if (c.bordered) cell_->setBordered(*c.bordered);
}

TextField::~TextField() {
  clearLifeToken();
  // A field that dies while edited hands the editor back to its window first.
  if (editing_) {
    if (Window* w = window())
      if (FieldEditor* fe = w->fieldEditor(false)) fe->endEditing();
  }
}

std::unique_ptr<TextField> TextField::labelWithString(const std::string& s) {
  auto f = std::make_unique<TextField>();
  f->setStringValue(s);
  f->setEditable(false);
  f->setSelectable(false);
  f->setBordered(false);
  f->setBezeled(false);
  f->setDrawsBackground(false);
  f->sizeToFit();
  return f;
}

std::unique_ptr<TextField> TextField::textFieldWithString(const std::string& s) {
  auto f = std::make_unique<TextField>();
  f->setStringValue(s);
  f->setEditable(true);
  f->setSelectable(true);
  f->setBezeled(true);
  f->setDrawsBackground(true);
  f->sizeToFit();
  return f;
}

void TextField::setCell(std::unique_ptr<TextFieldCell> cell) {
  if (!cell) return;
  cell_ = std::move(cell);
  cell_->setControlView(this);
  cell_->setEnabled(isEnabled());
  setNeedsDisplay();
}

std::string TextField::stringValue() const {
  if (FieldEditor* fe = currentEditor()) return fe->string();
  return cell_->stringValue();
}

void TextField::setStringValue(const std::string& s) {
  cell_->setStringValue(s);
  if (FieldEditor* fe = currentEditor()) fe->setString(s);
}

double TextField::doubleValue() const {
  const std::string s = stringValue();
  if (cell_->formatter())
    if (auto v = cell_->formatter()->numberFromString(s)) return *v;
  return std::strtod(s.c_str(), nullptr);
}

void TextField::setDoubleValue(double v) {
  if (cell_->formatter())
    setStringValue(cell_->formatter()->stringFromNumber(v));
  else
    setStringValue(NumberFormatter().stringFromNumber(v));
}

void TextField::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  cell_->setEnabled(enabled);
}

void TextField::sizeToFit() {
  const Size s = cell_->cellSizeForBounds(Rect(0, 0, 1e7, 1e7));
  setFrameSize(Size{std::ceil(s.width), std::ceil(s.height)});
}

FieldEditor* TextField::currentEditor() const {
  if (!editing_) return nullptr;
  Window* w = window();
  FieldEditor* fe = w ? w->fieldEditor(false) : nullptr;
  return fe && fe->editedField() == this ? fe : nullptr;
}

bool TextField::becomeFirstResponder() {
  Window* w = window();
  if (!w || !isSelectable()) return false;
  editing_ = true;
  w->fieldEditor(true)->beginEditing(*this);
  if (delegate_ && isEditable()) delegate_->controlTextDidBeginEditing(*this);
  setNeedsDisplay();
  return true;
}

void TextField::selectText() {
  if (Window* w = window()) {
    if (!currentEditor()) w->makeFirstResponder(this);
    if (FieldEditor* fe = currentEditor()) fe->selectAll();
  }
}

void TextField::mouseDown(const Event& e) {
  if (!isSelectable() || !isEnabled()) {
    View::mouseDown(e);  // labels pass presses on, so a window can be dragged by them
    return;
  }
  if (Window* w = window(); w && !currentEditor()) w->makeFirstResponder(this);
}

void TextField::setKeyEquivalentHook(KeyEquivalentHook hook) { keyHook() = std::move(hook); }

bool TextField::performKeyEquivalent(const Event& e) {
  if (keyHook())
    if (auto answer = keyHook()(*this, e)) return *answer;
  return false;
}

void TextField::drawRect(const Rect&, GraphicsContext& ctx) {
  if (editing_ && currentEditor()) {
    // The editor draws the text; the field keeps its border and background.
    const bool bg = cell_->drawsBackground() || cell_->isBezeled();
    if (bg) ctx.fillRect(bounds(), cell_->backgroundColor() ? *cell_->backgroundColor() : Color::textBackgroundColor());
    if (cell_->isBezeled() || cell_->isBordered()) ctx.strokeRect(bounds().insetBy(0.5, 0.5), Color(0, 0, 0, 0.25), 1);
    return;
  }
  cell_->drawWithFrame(bounds(), *this, ctx);
}

void TextField::setFrame(const Rect& frame) {
  Control::setFrame(frame);
  if (FieldEditor* fe = currentEditor())
    if (QLineEdit* le = fe->lineEdit()) le->setGeometry(detail::toQRect(cell_->editingRectForBounds(bounds())));
}

void TextField::editorChanged() {
  if (delegate_) delegate_->controlTextDidChange(*this);
}

void TextField::editorEnded(const std::string& text) {
  editing_ = false;
  cell_->setStringValue(text);
  if (delegate_ && isEditable()) delegate_->controlTextDidEndEditing(*this);
  setNeedsDisplay();
}

}  // namespace ui
