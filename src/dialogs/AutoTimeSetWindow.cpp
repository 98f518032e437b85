#include "dialogs/AutoTimeSetWindow.h"

#include "dialogs/LimitDialogSupport.h"
#include "kit/KitSupport.h"
#include "kit/ToolWindowLook.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TitleBar.h"
#include "state/AppDelegate.h"
#include "state/CommonServices.h"
#include "state/LanguageManager.h"

namespace dialogs {

using LanguageManager::localizedStringForKey;

namespace {

void setOn(ui::Button* b, bool on) {
  if (b) b->setState(on ? ui::ControlStateValueOn : ui::ControlStateValueOff);
}

std::string integerText(double v, long fallback) {
  return std::to_string(v > 0 && v < static_cast<double>(kMaxLimit) + 1 ? static_cast<long long>(v) : fallback);
}

}  // namespace

AutoTimeSetWindow::AutoTimeSetWindow() = default;

AutoTimeSetWindow::~AutoTimeSetWindow() {
  if (ui::Window* w = isWindowLoaded() ? window() : nullptr) w->setDelegate(nullptr);
}

bool AutoTimeSetWindow::isOn(const ui::Button* b) const { return b && b->state() == ui::ControlStateValueOn; }

void AutoTimeSetWindow::loadWindow() {
  auto w = std::make_unique<ui::Window>(ui::Rect(0, 0, kWidth, kHeight),
                                        ui::WindowStyleMask::Titled | ui::WindowStyleMask::Closable);
  w->setDelegate(this);
  ui::View* content = w->contentView();
  checkBox = content->addSubview(choiceButton(ui::Rect(30, 220, 360, 24), 100, false));
  timeRadio = content->addSubview(choiceButton(ui::Rect(50, 184, 170, 24), 1));
  timeField = content->addSubview(numberField(ui::Rect(225, 185, 90, 22), 1000));
  secondLabel = content->addSubview(dialogLabel(ui::Rect(323, 186, 80, 20), 4));
  sizeRadio = content->addSubview(choiceButton(ui::Rect(50, 150, 170, 24), 2));
  sizeField = content->addSubview(numberField(ui::Rect(225, 151, 90, 22), 2000));
  mbLabel = content->addSubview(dialogLabel(ui::Rect(323, 152, 80, 20), 5));
  onceRadio = content->addSubview(choiceButton(ui::Rect(50, 112, 170, 24), 200));
  everyRadio = content->addSubview(choiceButton(ui::Rect(225, 112, 170, 24), 300));
  finishLabel = content->addSubview(dialogLabel(ui::Rect(50, 76, 120, 20), 3));
  ui::View* box = content->addSubview(std::make_unique<ui::View>(ui::Rect(175, 74, 215, 24)));
  finshSelectTitlelabel = box->addSubview(dialogLabel(ui::Rect(8, 2, 178, 20), 0));
  auto popUp = std::make_unique<ui::PopUpButton>(ui::Rect(189, 0, 26, 24));
  popUp->setBordered(false);
  popUp->setContentTintColor(ui::Color::whiteColor());
  finshpopBtn = box->addSubview(std::move(popUp));
  cancelBtn = content->addSubview(commandButton(ui::Rect(196, 20, 92, 30), 20, "btnCancel"));
  okBtn = content->addSubview(commandButton(ui::Rect(300, 20, 92, 30), 10, "btnCommon"));

  checkBox->setAction([this](ui::Control&) { autoStopRecordBtnChange(*checkBox); });
  for (ui::Button* radio : {timeRadio, sizeRadio})
    radio->setAction([this, radio](ui::Control&) { setsAction(*radio); });
  onceRadio->setAction([this](ui::Control&) { onlyonceAction(*onceRadio); });
  everyRadio->setAction([this](ui::Control&) { everyTimeAction(*everyRadio); });
  finshpopBtn->setAction([this](ui::Control&) { finshpopBtnAction(*finshpopBtn); });
  okBtn->setAction([this](ui::Control&) { okBtnAction(); });
  cancelBtn->setAction([this](ui::Control&) { cancelBtnAction(); });
  setWindow(std::move(w));
}

void AutoTimeSetWindow::windowDidLoad() {
  AppDelegate* s = AppDelegate::sharedInstance();
  foundation::UserDefaults& d = foundation::UserDefaults::standard();
  s->everyTime = d.boolForKey("AutoStop_EveryTime");
  ui::Window* w = window();
  w->setTitle(localizedStringForKey("Title"));
  const kit::ToolWindowLook look = kit::applyToolWindowLook(*w, localizedStringForKey("Title"));
  look.strip->setWantsLayer(true);
  look.strip->layer()->setBackgroundColor(ui::Color::rgb255(47, 55, 65));
  titleLabel = look.titleLabel;
  okBtn->setTextColor(ui::Color::blackColor());
  languageObserver_ = kit::observeLanguageChange([this] { ChangeLoanguage(); });
  ChangeLoanguage();

  // The check box shows whether a stop is armed, once or for every recording.
  const bool every = s->everyTime;
  setOn(everyRadio, every);
  setOn(onceRadio, !every);
  setOn(checkBox, d.integerForKey("IsAutoStop") == 1);
  setOn(sizeRadio, s->isRecordEndSizeType);
  setOn(timeRadio, !s->isRecordEndSizeType);
  timeField->setStringValue(integerText(s->recordEndTimeDuration, 600));
  sizeField->setStringValue(integerText(s->recordEndFileSize, 100));
  timeField->setDelegate(this);
  sizeField->setDelegate(this);

  finshSelectTitlelabel->setStringValue(finshpopTitle.empty() ? finshpopBtn->shownTitle() : finshpopTitle);
  ui::View* box = finshpopBtn->superview();
  box->setWantsLayer(true);
  box->layer()->setBackgroundColor(ui::Color(0, 0, 0, 0.4));
  box->layer()->setCornerRadius(2);
  box->layer()->setMasksToBounds(true);
  autoStopRecordBtnChange(*checkBox);
  // Enabled only now: a disabled field cannot take the focus.
  w->makeFirstResponder(finshTypeSize ? sizeField : timeField);
  std::weak_ptr<int> alive = alive_;
  dispatch::after(0.25, [this, alive] {
    if (!alive.lock()) return;
    enableFields();
    if (ui::TextField* f = finshTypeSize ? sizeField : timeField; f->isEnabled()) window()->makeFirstResponder(f);
  });
}

void AutoTimeSetWindow::ChangeLoanguage() {
  if (titleLabel) titleLabel->setStringValue(localizedStringForKey("Title"));
  timeRadio->setTitle("  " + localizedStringForKey("lblFileSizeSetTime"));
  sizeRadio->setTitle("  " + localizedStringForKey("lblFileSizeSetSizeNum"));
  checkBox->setTitle("  " + localizedStringForKey("lblEnabledAutoStop"));
  onceRadio->setTitle("  " + localizedStringForKey("lblStopSettingOnce"));
  everyRadio->setTitle("  " + localizedStringForKey("lblStopSettingEveryTime"));
  finishLabel->setStringValue(localizedStringForKey("lbComplete1"));
  secondLabel->setStringValue(localizedStringForKey("lblSecond"));
  mbLabel->setStringValue(localizedStringForKey("lblMB"));
  okBtn->setTitle(localizedStringForKey("btnOK"));
  cancelBtn->setTitle(localizedStringForKey("btnCancel"));

  ui::Menu* old = finshpopBtn->menu();
  foundation::consoleLog("%p - %d items", static_cast<void*>(old), old ? old->numberOfItems() : 0);
  auto menu = std::make_unique<ui::Menu>("");
  for (const std::string& title :
       {std::string(), localizedStringForKey("chCtrl1"), localizedStringForKey("chCtrl4")})
    menu->addItemWithTitle(title);
  const int count = menu->numberOfItems();
  finshpopIndex = static_cast<long>(foundation::UserDefaults::standard().integerForKey("AutoStop_FinshIndex"));
  if (finshpopIndex == 0) finshpopIndex = 1;
  const int shownIndex = finshpopIndex >= 0 && finshpopIndex < count ? static_cast<int>(finshpopIndex) : count - 1;
  // An index past the items is taken as the item shown, so that OK stores what the user saw.
  finshpopIndex = shownIndex;
  finshpopTitle = menu->itemAtIndex(shownIndex)->title();
  finshpopBtn->setMenu(std::move(menu));
  finshpopBtn->selectItemAtIndex(shownIndex);
  finshpopBtn->setTitle(finshpopTitle.empty() ? localizedStringForKey("chCtrl1") : finshpopTitle);
  finshSelectTitlelabel->setStringValue(finshpopBtn->shownTitle());
  autoStopRecordBtnChange(*checkBox);
}

void AutoTimeSetWindow::enableFields() {
  const bool on = isOn(checkBox);
  timeField->setEnabled(on && isOn(timeRadio));
  sizeField->setEnabled(on && isOn(sizeRadio));
}

void AutoTimeSetWindow::autoStopRecordBtnChange(ui::Button&) {
  const bool on = isOn(checkBox);
  enableFields();
  for (ui::Control* c : std::initializer_list<ui::Control*>{timeRadio, sizeRadio, onceRadio, everyRadio, finshpopBtn})
    c->setEnabled(on);
  const ui::Color text = on ? enabledText() : disabledText();
  ButtonTextColor::setTitleColor(*checkBox, enabledText());
  for (ui::Button* b : {timeRadio, sizeRadio, onceRadio, everyRadio}) ButtonTextColor::setTitleColor(*b, text);
  okBtn->setTextColor(ui::Color::blackColor());
  cancelBtn->setTextColor(enabledText());
  okBtn->setNeedsDisplay();
  cancelBtn->setNeedsDisplay();
  for (ui::TextField* f : {static_cast<ui::TextField*>(timeField), static_cast<ui::TextField*>(sizeField), finishLabel,
                           secondLabel, mbLabel, finshSelectTitlelabel})
    f->setTextColor(text);
  refreshCheckBtn();
}

void AutoTimeSetWindow::setsAction(ui::Button& radio) {
  if (!isOn(checkBox)) {
    setOn(&radio, false);
    refreshCheckBtn();
    return;
  }
  setOn(&radio, true);
  setOn(&radio == sizeRadio ? timeRadio : sizeRadio, false);
  enableFields();
  window()->makeFirstResponder(&radio == sizeRadio ? sizeField : timeField);
  refreshCheckBtn();
}

void AutoTimeSetWindow::onlyonceAction(ui::Button&) {
  setOn(onceRadio, true);
  setOn(everyRadio, false);
  refreshCheckBtn();
}

void AutoTimeSetWindow::everyTimeAction(ui::Button&) {
  setOn(everyRadio, true);
  setOn(onceRadio, false);
  refreshCheckBtn();
}

void AutoTimeSetWindow::refreshCheckBtn() {
  for (ui::Button* b : {checkBox, onceRadio, everyRadio, timeRadio, sizeRadio}) showChoiceState(*b);
}

void AutoTimeSetWindow::finshpopBtnAction(ui::PopUpButton& popUp) {
  popUp.setTitle(popUp.titleOfSelectedItem());
  finshpopIndex = popUp.indexOfSelectedItem();
  finshpopTitle = popUp.titleOfSelectedItem();
  finshSelectTitlelabel->setStringValue(finshpopTitle);
}

void AutoTimeSetWindow::controlTextDidChange(ui::TextField& field) {
  const std::string text = field.stringValue();
  if (!isNum(text)) field.setStringValue(digitsOf(text));
}

void AutoTimeSetWindow::okBtnAction() {
  AppDelegate* s = AppDelegate::sharedInstance();
  foundation::UserDefaults& d = foundation::UserDefaults::standard();
  if (!isOn(checkBox)) {
    s->everyTime = false;
    s->autoStop_withTime = false;
    s->isAutoStop = false;
    s->isAutoStopOnce = false;
    d.setBool(false, "AutoStop_EveryTime");
    d.setInteger(0, "IsAutoStop");
    finish();
    return;
  }
  const bool bySize = isOn(sizeRadio);
  const std::optional<int64_t> time = limitValue(timeField->stringValue());
  const std::optional<int64_t> size = limitValue(sizeField->stringValue());
  // The chosen limit must be one the rule can reach; the other keeps its last good value.
  if (!bySize && !time) return refuseLimit(*timeField);
  if (bySize && !size) return refuseLimit(*sizeField);

  s->isAutoStopOnce = isOn(onceRadio);
  if (time) s->recordEndTimeDuration = static_cast<double>(*time);
  if (size) s->recordEndFileSize = static_cast<double>(*size);
  s->everyTime = isOn(everyRadio);
  s->isRecordEndSizeType = bySize;
  s->finshpopIndex = finshpopIndex;
  d.setDouble(s->recordEndTimeDuration, "AutoStop_Time");
  d.setDouble(s->recordEndFileSize, "AutoStop_FileSize");
  d.setBool(s->isRecordEndSizeType, "AutoStop_Type");
  d.setInteger(s->finshpopIndex, "AutoStop_FinshIndex");
  d.setBool(s->everyTime, "AutoStop_EveryTime");
  d.setInteger(1, "IsAutoStop");
  s->autoStop_withTime = true;
  // Armed at once, so that a rule set from the stop menu holds for the recording that runs.
  s->isAutoStop = true;
  finish();
}

void AutoTimeSetWindow::cancelBtnAction() { finish(); }

void AutoTimeSetWindow::finish() {
  AppDelegate::sharedInstance()->isCanKeyEvent = true;
  window()->close();
  if (ui::Application* app = ui::Application::shared()) app->stopModal();
}

bool AutoTimeSetWindow::windowShouldClose(ui::Window&) {
  AppDelegate::sharedInstance()->isCanKeyEvent = true;
  if (ui::Application* app = ui::Application::shared()) app->stopModal();
  return true;
}

}  // namespace dialogs
