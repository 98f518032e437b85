#include "dialogs/LimitDialogSupport.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "state/LanguageManager.h"
#include "state/QVAlertBlocks.h"

namespace dialogs {

bool isNum(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string digitsOf(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits.push_back(c);
  return digits.empty() ? "0" : digits;
}

std::optional<int64_t> clampedDigits(const std::string& text, int64_t max) {
  if (text.empty() || !isNum(text)) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    v = v * 10 + (c - '0');
    if (v > max) return max;
  }
  return v;
}

std::optional<int64_t> limitValue(const std::string& text) {
  if (text.empty() || !isNum(text)) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    v = v * 10 + (c - '0');
    if (v > kMaxLimit) return std::nullopt;
  }
  if (v < 1) return std::nullopt;
  return v;
}

void refuseLimit(ui::TextField& field) {
  foundation::consoleLog("limit refused: \"%s\" is not a whole number from 1 to %lld", field.stringValue().c_str(),
                         static_cast<long long>(kMaxLimit));
  QVAlertBlocks::showModleMessage(LanguageManager::localizedStringForKey("Alert_LimitNumber_Message"),
                                  LanguageManager::localizedStringForKey("Alert_Title"));
  if (ui::Window* w = field.window()) w->makeFirstResponder(&field);
}

std::unique_ptr<ui::Button> choiceButton(const ui::Rect& frame, long tag, bool radio) {
  auto b = std::make_unique<ui::Button>(frame);
  b->setTag(tag);
  b->setButtonType(ui::ButtonType::PushOnPushOff);
  b->setBordered(false);
  b->setImagePosition(ui::CellImagePosition::ImageLeft);
  b->setImageScaling(ui::ImageScaling::None);
  b->setAlignment(ui::TextAlignment::Left);
  b->setFont(ui::Font::systemFontOfSize(13));
  b->cell()->setHighlightsBy(ui::CellMask::NoCell);
  b->setImage(ui::Image::imageNamed(radio ? "radio_NoChecked_Normal" : "rd_NoChecked_Normal"));
  showChoiceState(*b);
  return b;
}

void showChoiceState(ui::Button& b) {
  const bool radio = b.image().name().rfind("radio_", 0) == 0;
  const bool on = b.state() == ui::ControlStateValueOn;
  b.setImage(ui::Image::imageNamed(std::string(radio ? "radio_" : "rd_") + (on ? "Checked_Normal" : "NoChecked_Normal")));
  b.setNeedsDisplay();
}

std::unique_ptr<RDTextField> numberField(const ui::Rect& frame, long tag) {
  auto f = std::make_unique<RDTextField>(frame);
  f->setTag(tag);
  f->setEditable(true);
  f->setSelectable(true);
  f->setBezeled(false);
  f->setBordered(false);
  f->setDrawsBackground(true);
  f->setBackgroundColor(ui::Color(0, 0, 0, 0.4));
  f->setFont(ui::Font::systemFontOfSize(13));
  f->setAlignment(ui::TextAlignment::Center);
  f->borderColor = ui::Color::rgb255(49, 60, 72);
  f->setWantsLayer(true);
  f->layer()->setCornerRadius(3);
  f->layer()->setMasksToBounds(true);
  f->setEnabled(false);
  return f;
}

std::unique_ptr<ui::TextField> dialogLabel(const ui::Rect& frame, long tag, double fontSize) {
  auto l = ui::TextField::labelWithString("");
  l->setFrame(frame);
  l->setTag(tag);
  l->setFont(ui::Font::systemFontOfSize(fontSize));
  l->setTextColor(enabledText());
  return l;
}

std::unique_ptr<QVButton> commandButton(const ui::Rect& frame, long tag, const std::string& imageBase) {
  ui::Coder layout(frame);
  layout.tag = tag;
  layout.bordered = false;
  layout.imagePosition = ui::CellImagePosition::ImageOverlaps;
  layout.image = ui::Image::imageNamed(imageBase + "_Normal");
  auto b = std::make_unique<QVButton>(layout);
  b->setImageScaling(ui::ImageScaling::AxesIndependently);
  b->canMouseCustomColor = true;
  auto show = [imageBase](const char* state) {
    return [name = imageBase + state](QVButton& button, const ui::Event&) {
      button.setImage(ui::Image::imageNamed(name));
    };
  };
  b->mouseUpBlock = show("_Normal");
  b->mouseDownBlock = show("_Down");
  b->mouseEnteredBlock = show("_On");
  b->mouseExitedBlock = show("_Normal");
  return b;
}

}  // namespace dialogs
