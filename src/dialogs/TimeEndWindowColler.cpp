#include "dialogs/TimeEndWindowColler.h"

#include "dialogs/LimitDialogSupport.h"
#include "kit/KitSupport.h"
#include "kit/ToolWindowLook.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TitleBar.h"
#include "state/AppDelegate.h"
#include "state/CommonServices.h"
#include "state/LanguageManager.h"

namespace dialogs {

using LanguageManager::localizedStringForKey;

namespace {

const ui::Color kGreyText = ui::Color::rgb255(153, 153, 153);

void setOn(ui::Button* b, bool on) {
  if (!b) return;
  b->setState(on ? ui::ControlStateValueOn : ui::ControlStateValueOff);
  showChoiceState(*b);
}

std::unique_ptr<ui::TextField> timeField(const ui::Rect& frame) {
  auto f = std::make_unique<ui::TextField>(frame);
  f->setEditable(true);
  f->setSelectable(true);
  f->setBezeled(false);
  f->setBordered(false);
  f->setDrawsBackground(true);
  f->setBackgroundColor(ui::Color::clearColor());
  f->setTextColor(kGreyText);
  f->setAlignment(ui::TextAlignment::Center);
  f->setFont(ui::Font::systemFontOfSize(14));
  f->setStringValue("00");
  return f;
}

std::unique_ptr<ui::Button> cover(const ui::Rect& frame, long tag) {
  auto b = std::make_unique<ui::Button>(frame);
  b->setTag(tag);
  b->setBordered(false);
  b->setTitle("");
  b->cell()->setHighlightsBy(ui::CellMask::NoCell);
  return b;
}

// The whole seconds of a field's text (0 for none; overlong digits do not overflow).
double fieldSeconds(const ui::TextField* f) {
  const std::optional<int64_t> v = f ? clampedDigits(f->stringValue(), kMaxLimit) : std::nullopt;
  return v ? static_cast<double>(*v) : 0;
}

}  // namespace

TimeEndWindowColler::TimeEndWindowColler() = default;

TimeEndWindowColler::~TimeEndWindowColler() {
  if (ui::Window* w = isWindowLoaded() ? window() : nullptr) w->setDelegate(nullptr);
}

void TimeEndWindowColler::loadWindow() {
  auto w = std::make_unique<ui::Window>(ui::Rect(0, 0, kWidth, kHeight),
                                        ui::WindowStyleMask::Titled | ui::WindowStyleMask::Closable);
  w->setDelegate(this);
  ui::View* content = w->contentView();
  messageLabel = content->addSubview(dialogLabel(ui::Rect(20, 194, 320, 20), 0));
  noTimeBtn = content->addSubview(choiceButton(ui::Rect(40, 160, 140, 24), 10));
  time_30Btn = content->addSubview(choiceButton(ui::Rect(190, 160, 150, 24), 20));
  time_60Btn = content->addSubview(choiceButton(ui::Rect(40, 126, 140, 24), 30));
  customTimeBtn = content->addSubview(choiceButton(ui::Rect(190, 126, 150, 24), 40));
  customTimeField = content->addSubview(std::make_unique<ui::View>(ui::Rect(96, 80, 168, 30)));
  const ui::Rect fields[] = {{8, 4, 40, 22}, {62, 4, 40, 22}, {116, 4, 40, 22}};
  hourTime = customTimeField->addSubview(timeField(fields[0]));
  minTime = customTimeField->addSubview(timeField(fields[1]));
  secTime = customTimeField->addSubview(timeField(fields[2]));
  for (long tag : {100L, 200L}) {
    auto colon = dialogLabel(ui::Rect(tag == 100 ? 50 : 104, 4, 10, 22), tag, 14);
    colon->setStringValue(":");
    colon->setAlignment(ui::TextAlignment::Center);
    customTimeField->addSubview(std::move(colon));
  }
  hourCover = customTimeField->addSubview(cover(fields[0], 10));
  minCover = customTimeField->addSubview(cover(fields[1], 20));
  secCover = customTimeField->addSubview(cover(fields[2], 30));
  ui::Coder ok(ui::Rect(130, 22, 100, 32));
  ok.tag = 100;
  ok.bordered = false;
  okBtn = content->addSubview(std::make_unique<QVButton>(ok));

  for (ui::Button* radio : {noTimeBtn, time_30Btn, time_60Btn, customTimeBtn})
    radio->setAction([this, radio](ui::Control&) { itemChangeAction(*radio); });
  for (ui::Button* c : {hourCover, minCover, secCover})
    c->setAction([this, c](ui::Control&) { textBecomeAction(*c); });
  okBtn->setAction([this](ui::Control&) { okBtnAction(); });
  setWindow(std::move(w));
}

void TimeEndWindowColler::windowDidLoad() {
  ui::Window* w = window();
  w->setTitle(localizedStringForKey("TM_MessageLabel_Title"));
  const kit::ToolWindowLook look = kit::applyToolWindowLook(*w, localizedStringForKey("TM_MessageLabel_Title"));
  titleLabel = look.titleLabel;

  AppDelegate* s = AppDelegate::sharedInstance();
  chosenType_ = s->endTimeType;
  ui::Button* radios[] = {noTimeBtn, time_30Btn, time_60Btn, customTimeBtn};
  for (long i = 0; i < 4; ++i) setOn(radios[i], i == chosenType_);

  okBtn->setTextColor(ui::Color::whiteColor());
  okBtn->isMouseColor = true;
  okBtn->setWantsLayer(true);
  okBtn->layer()->setBackgroundColor(ui::Color::rgb255(31, 31, 40));
  okBtn->setTextColor(ui::Color::rgb255(215, 214, 217, 0.7));
  okBtn->setState(ui::ControlStateValueOn);
  okBtn->layer()->setCornerRadius(5);
  okBtn->layer()->setMasksToBounds(true);

  customTimeField->setWantsLayer(true);
  customTimeField->layer()->setBackgroundColor(ui::Color::blackColor());
  customTimeField->layer()->setCornerRadius(3);
  customTimeField->layer()->setMasksToBounds(true);
  for (long tag : {100L, 200L})
    if (auto* colon = dynamic_cast<ui::TextField*>(customTimeField->viewWithTag(tag))) colon->setTextColor(kGreyText);
  w->makeFirstResponder(nullptr);
  for (ui::TextField* f : {hourTime, minTime, secTime}) f->setDelegate(this);
  if (chosenType_ != 3) setTimeFieldsEnabled(false);

  languageObserver_ = kit::observeLanguageChange([this] { ChangeLoanguage(); });
  ChangeLoanguage();
}

void TimeEndWindowColler::ChangeLoanguage() {
  okBtn->setTitle(localizedStringForKey("TM_OK"));
  window()->setTitle(localizedStringForKey("TM_MessageLabel_Title"));
  if (titleLabel) titleLabel->setStringValue(localizedStringForKey("TM_MessageLabel_Title"));
  const bool soundOnly = AppDelegate::sharedInstance()->recordManager()->recordVideoType == QVRecordVideoTypeAudioOnly;
  messageLabel->setStringValue(localizedStringForKey(soundOnly ? "TM_MessageLabel_Audio" : "TM_MessageLabel_Video"));
  const std::pair<ui::Button*, const char*> radios[] = {
      {noTimeBtn, "TM_NoTime"}, {time_30Btn, "TM_30MinTime"}, {time_60Btn, "TM_60MinTime"}, {customTimeBtn, "TM_CustonTime"}};
  for (const auto& [radio, key] : radios) {
    radio->setTitle("  " + localizedStringForKey(key));
    ButtonTextColor::setTitleColor(*radio, kGreyText);
  }
  okBtn->setTextColor(ui::Color(1, 1, 1, 0.9));
  messageLabel->setTextColor(kGreyText);
}

void TimeEndWindowColler::setTimeFieldsEnabled(bool enabled) {
  for (ui::Button* c : {hourCover, minCover, secCover}) {
    c->setEnabled(enabled);
    c->setHidden(false);
  }
  for (ui::TextField* f : {hourTime, minTime, secTime}) {
    f->setEnabled(enabled);
    if (!enabled) f->setStringValue("00");
  }
}

void TimeEndWindowColler::itemChangeAction(ui::Button& radio) {
  const long t = radio.tag();
  if (t != 10 && t != 20 && t != 30 && t != 40) return;
  chosenType_ = t / 10 - 1;
  setTimeFieldsEnabled(t == 40);
  for (ui::Button* b : {noTimeBtn, time_30Btn, time_60Btn, customTimeBtn}) setOn(b, b == &radio);
  if (t != 40) {
    window()->makeFirstResponder(nullptr);
    return;
  }
  hourTime->setStringValue("");
  hourCover->setHidden(true);
  window()->makeFirstResponder(hourTime);
}

void TimeEndWindowColler::textBecomeAction(ui::Button& c) {
  c.setHidden(true);
  ui::TextField* field = &c == hourCover ? hourTime : &c == minCover ? minTime : &c == secCover ? secTime : nullptr;
  if (!field) return;
  for (ui::Button* other : {hourCover, minCover, secCover})
    if (other != &c) other->setHidden(false);
  field->setStringValue("");
  window()->makeFirstResponder(nullptr);
  window()->makeFirstResponder(field);
}

void TimeEndWindowColler::controlTextDidChange(ui::TextField& field) {
  const std::string text = field.stringValue();
  if (!isNum(text)) {
    field.setStringValue("");
    return;
  }
  if (const std::optional<int64_t> v = clampedDigits(text, 60); v && *v > 59) field.setStringValue("59");
  if (field.stringValue().empty()) field.setStringValue("00");
}

void TimeEndWindowColler::controlTextDidEndEditing(ui::TextField& field) {
  if (const std::optional<int64_t> v = clampedDigits(field.stringValue(), 60); v && *v > 59) field.setStringValue("59");
  if (field.stringValue().empty()) field.setStringValue("00");
}

void TimeEndWindowColler::okBtnAction() {
  AppDelegate* s = AppDelegate::sharedInstance();
  const auto on = [](const ui::Button* b) { return b->state() == ui::ControlStateValueOn; };
  const double hours = fieldSeconds(hourTime), minutes = fieldSeconds(minTime), seconds = fieldSeconds(secTime);
  double duration = 0;
  if (on(noTimeBtn))
    duration = 0;
  else if (on(time_30Btn))
    duration = 1800;
  else if (on(time_60Btn))
    duration = 3600;
  else
    duration = hours * 3600 + minutes * 60 + seconds;
  // A custom time of 00:00:00 is no limit.
  if (duration == 0) itemChangeAction(*noTimeBtn);
  s->endTimeType = chosenType_;
  s->recordEndTimeDuration = duration;
  foundation::consoleLog("定时：%lf", duration);
  s->changeRecordEndTimeDuration(static_cast<float>(hours), static_cast<float>(minutes), static_cast<float>(seconds));
  s->isCanKeyEvent = true;
  window()->close();
}

bool TimeEndWindowColler::windowShouldClose(ui::Window&) {
  AppDelegate::sharedInstance()->isCanKeyEvent = true;
  return true;
}

}  // namespace dialogs
