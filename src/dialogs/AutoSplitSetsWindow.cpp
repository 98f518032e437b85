#include "dialogs/AutoSplitSetsWindow.h"

#include "dialogs/LimitDialogSupport.h"
#include "engine/EncodeManager.h"
#include "kit/KitSupport.h"
#include "kit/ToolWindowLook.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TitleBar.h"
#include "state/AppDelegate.h"
#include "state/CommonServices.h"
#include "state/LanguageManager.h"
#include "state/OnceOnlyRules.h"

namespace dialogs {

using LanguageManager::localizedStringForKey;

namespace {

constexpr int kSplitOff = 0, kSplitByTime = 1, kSplitBySize = 2;

void setOn(ui::Button* b, bool on) {
  if (b) b->setState(on ? ui::ControlStateValueOn : ui::ControlStateValueOff);
}

}  // namespace

AutoSplitSetsWindow::AutoSplitSetsWindow() = default;

AutoSplitSetsWindow::~AutoSplitSetsWindow() {
  if (ui::Window* w = isWindowLoaded() ? window() : nullptr) w->setDelegate(nullptr);
}

bool AutoSplitSetsWindow::isOn(const ui::Button* b) const { return b && b->state() == ui::ControlStateValueOn; }

void AutoSplitSetsWindow::loadWindow() {
  auto w = std::make_unique<ui::Window>(ui::Rect(0, 0, kWidth, kHeight),
                                        ui::WindowStyleMask::Titled | ui::WindowStyleMask::Closable);
  w->setDelegate(this);
  ui::View* content = w->contentView();
  checkBox = content->addSubview(choiceButton(ui::Rect(30, 180, 360, 24), 100, false));
  timeRadio = content->addSubview(choiceButton(ui::Rect(50, 144, 170, 24), 1));
  timeField = content->addSubview(numberField(ui::Rect(225, 145, 90, 22), 1000));
  secondLabel = content->addSubview(dialogLabel(ui::Rect(323, 146, 80, 20), 3));
  sizeRadio = content->addSubview(choiceButton(ui::Rect(50, 110, 170, 24), 2));
  sizeField = content->addSubview(numberField(ui::Rect(225, 111, 90, 22), 2000));
  mbLabel = content->addSubview(dialogLabel(ui::Rect(323, 112, 80, 20), 4));
  onceRadio = content->addSubview(choiceButton(ui::Rect(50, 72, 170, 24), 200));
  everyRadio = content->addSubview(choiceButton(ui::Rect(225, 72, 170, 24), 300));
  cancelBtn = content->addSubview(commandButton(ui::Rect(196, 20, 92, 30), 20, "btnCancel"));
  okBtn = content->addSubview(commandButton(ui::Rect(300, 20, 92, 30), 10, "btnCommon"));

  checkBox->setAction([this](ui::Control&) { autoSPlitRecordBtnChange(*checkBox); });
  for (ui::Button* radio : {timeRadio, sizeRadio})
    radio->setAction([this, radio](ui::Control&) { setsAction(*radio); });
  onceRadio->setAction([this](ui::Control&) { onlyonceAction(*onceRadio); });
  everyRadio->setAction([this](ui::Control&) { everyTimeAction(*everyRadio); });
  okBtn->setAction([this](ui::Control&) { okBtnAction(); });
  cancelBtn->setAction([this](ui::Control&) { cancelBtnAction(); });
  timeField->setDelegate(this);
  sizeField->setDelegate(this);
  setWindow(std::move(w));
}

void AutoSplitSetsWindow::windowDidLoad() {
  ui::Window* w = window();
  w->setTitle(localizedStringForKey("Title"));
  const kit::ToolWindowLook look = kit::applyToolWindowLook(*w, localizedStringForKey("Auto_Title"));
  look.strip->setWantsLayer(true);
  look.strip->layer()->setBackgroundColor(ui::Color::rgb255(47, 55, 65));
  titleLabel = look.titleLabel;

  EncodeManager* encoder = AppDelegate::sharedInstance()->encodeManager();
  timeField->setIntegerValue(encoder->splitTime);
  sizeField->setIntegerValue(encoder->splitSize);
  languageObserver_ = kit::observeLanguageChange([this] { ChangeLoanguage(); });

  // The check box shows whether a split is armed, whether it holds once or always.
  foundation::UserDefaults& d = foundation::UserDefaults::standard();
  const int64_t type = d.integerForKey("SplitType");
  const bool always = d.integerForKey("SplitAlway") != 0;
  setOn(checkBox, type == kSplitByTime || type == kSplitBySize);
  setOn(timeRadio, type != kSplitBySize);
  setOn(sizeRadio, type == kSplitBySize);
  setOn(everyRadio, always);
  setOn(onceRadio, !always);

  okBtn->setTextColor(ui::Color::blackColor());
  ChangeLoanguage();
  std::weak_ptr<int> alive = alive_;
  dispatch::after(0.25, [this, alive] {
    if (alive.lock()) enableFields();
  });
}

void AutoSplitSetsWindow::ChangeLoanguage() {
  if (titleLabel) titleLabel->setStringValue(localizedStringForKey("Auto_Title"));
  checkBox->setTitle("  " + localizedStringForKey("lblEnabledAutoSplit"));
  timeRadio->setTitle("  " + localizedStringForKey("lblSplitByTime"));
  sizeRadio->setTitle("  " + localizedStringForKey("lblSplitBySize"));
  onceRadio->setTitle("  " + localizedStringForKey("Auto_lblStopSettingOnce"));
  everyRadio->setTitle("  " + localizedStringForKey("Auto_lblStopSettingEveryTime"));
  secondLabel->setStringValue(localizedStringForKey("Auto_lblSecond"));
  mbLabel->setStringValue(localizedStringForKey("Auto_lblMB"));
  okBtn->setTitle(localizedStringForKey("btnOK"));
  cancelBtn->setTitle(localizedStringForKey("btnCancel"));
  autoSPlitRecordBtnChange(*checkBox);
}

// A field is open for typing only while splitting is on and its own rule is chosen.
void AutoSplitSetsWindow::enableFields() {
  const bool on = isOn(checkBox);
  timeField->setEnabled(on && isOn(timeRadio));
  sizeField->setEnabled(on && isOn(sizeRadio));
}

void AutoSplitSetsWindow::autoSPlitRecordBtnChange(ui::Button&) {
  const bool on = isOn(checkBox);
  enableFields();
  for (ui::Button* b : {timeRadio, sizeRadio, onceRadio, everyRadio}) b->setEnabled(on);
  const ui::Color text = on ? enabledText() : disabledText();
  ButtonTextColor::setTitleColor(*checkBox, enabledText());
  for (ui::Button* b : {timeRadio, sizeRadio, onceRadio, everyRadio}) ButtonTextColor::setTitleColor(*b, text);
  okBtn->setTextColor(ui::Color::blackColor());
  cancelBtn->setTextColor(enabledText());
  okBtn->setNeedsDisplay();
  cancelBtn->setNeedsDisplay();
  for (ui::TextField* f : {static_cast<ui::TextField*>(timeField), static_cast<ui::TextField*>(sizeField), secondLabel,
                           mbLabel})
    f->setTextColor(text);
  refreshCheckBtn();
}

void AutoSplitSetsWindow::setsAction(ui::Button& radio) {
  if (!isOn(checkBox)) {
    setOn(&radio, false);
    refreshCheckBtn();
    return;
  }
  setOn(&radio, true);
  ui::Button* other = &radio == sizeRadio ? timeRadio : sizeRadio;
  setOn(other, false);
  enableFields();
  RDTextField* field = &radio == sizeRadio ? sizeField : timeField;
  window()->makeFirstResponder(field);
  refreshCheckBtn();
}

void AutoSplitSetsWindow::onlyonceAction(ui::Button&) {
  setOn(onceRadio, true);
  setOn(everyRadio, false);
  refreshCheckBtn();
}

void AutoSplitSetsWindow::everyTimeAction(ui::Button&) {
  setOn(everyRadio, true);
  setOn(onceRadio, false);
  refreshCheckBtn();
}

void AutoSplitSetsWindow::refreshCheckBtn() {
  for (ui::Button* b : {checkBox, onceRadio, everyRadio, timeRadio, sizeRadio}) showChoiceState(*b);
}

void AutoSplitSetsWindow::controlTextDidChange(ui::TextField& field) {
  const std::string text = field.stringValue();
  if (!isNum(text)) field.setStringValue(digitsOf(text));
}

void AutoSplitSetsWindow::okBtnAction() {
  AppDelegate* s = AppDelegate::sharedInstance();
  foundation::UserDefaults& d = foundation::UserDefaults::standard();
  if (!isOn(checkBox)) {
    d.setInteger(kSplitOff, "SplitType");
    s->isAutoSplitOnce = false;
    finish();
    return;
  }
  const int type = isOn(timeRadio) ? kSplitByTime : isOn(sizeRadio) ? kSplitBySize : kSplitOff;
  const std::optional<int64_t> time = limitValue(timeField->stringValue());
  const std::optional<int64_t> size = limitValue(sizeField->stringValue());
  // The chosen limit must be a whole number the encoder can split by; the other keeps its last good value.
  if (type == kSplitByTime && !time) return refuseLimit(*timeField);
  if (type == kSplitBySize && !size) return refuseLimit(*sizeField);

  EncodeManager* encoder = s->encodeManager();
  const bool once = isOn(onceRadio);
  s->isAutoSplitOnce = once && type != kSplitOff;
  // A split chosen while a recording runs starts with the next one: this recording's stop must not end it.
  OnceOnlyRules::isAutoSplitOnceDeferred() = s->isAutoSplitOnce && encoder->isWorking;
  if (time) encoder->splitTime = static_cast<int32_t>(*time);
  if (size) encoder->splitSize = static_cast<int32_t>(*size);
  d.setInteger(type, "SplitType");
  d.setInteger(encoder->splitTime, "SplitTime");
  d.setInteger(encoder->splitSize, "SplitSize");
  d.setInteger(isOn(everyRadio) ? 1 : 0, "SplitAlway");
  finish();
}

void AutoSplitSetsWindow::cancelBtnAction() { finish(); }

void AutoSplitSetsWindow::finish() {
  AppDelegate::sharedInstance()->isCanKeyEvent = true;
  window()->close();
  if (ui::Application* app = ui::Application::shared()) app->stopModal();
}

bool AutoSplitSetsWindow::windowShouldClose(ui::Window&) {
  AppDelegate::sharedInstance()->isCanKeyEvent = true;
  if (ui::Application* app = ui::Application::shared()) app->stopModal();
  return true;
}

}  // namespace dialogs
