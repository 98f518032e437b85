// The settings window: loading, the section buttons and the highlight that follows the scroll position, the
// general, mouse, split and camera controls, the language handler and the closing step.
#include "dialogs/QVSetsWindowController.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QSettings>

#include <cstdlib>

#include "engine/EncodeManager.h"
#include "engine/QVRecordManager.h"
#include "kit/QVButton.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "state/AppDelegate.h"
#include "state/CommonServices.h"
#include "state/LanguageManager.h"

namespace dialogs {

using foundation::UserDefaults;
using LanguageManager::localizedStringForKey;

namespace {

const ui::Color kText = ui::Color::rgb255(215, 214, 217);
const ui::Color kPanel = ui::Color::rgb255(31, 31, 40);

std::optional<bool> portalPrefersDark() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "Read");
  call << QString("org.freedesktop.appearance") << QString("color-scheme");
  const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  QVariant v = reply.arguments().first();
  // The value comes wrapped in one or two variants.
  while (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  if (!ok || scheme == 0) return std::nullopt;  // 0: no preference
  return scheme == 1;
}

std::optional<bool> gtkPrefersDark() {
  auto byName = [](const QString& name) -> std::optional<bool> {
    if (name.isEmpty()) return std::nullopt;
    return name.toLower().contains("dark");
  };
  // "Name" or "Name:variant" ("Adwaita:dark").
  if (auto env = byName(qEnvironmentVariable("GTK_THEME"))) return env;
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = QDir::homePath() + "/.config";
  for (const char* folder : {"/gtk-4.0/settings.ini", "/gtk-3.0/settings.ini"}) {
    QSettings ini(config + folder, QSettings::IniFormat);
    if (ini.contains("Settings/gtk-application-prefer-dark-theme") &&
        ini.value("Settings/gtk-application-prefer-dark-theme").toString() == "true")
      return true;
    if (auto named = byName(ini.value("Settings/gtk-theme-name").toString())) return named;
  }
  return std::nullopt;
}

// A stored choice for a pop-up whose item 0 is empty: the item index, clamped into the choices.
long clampedItem(long stored, size_t count) {
  if (stored < 0 || stored >= static_cast<long>(count)) return 1;
  return stored + 1;
}

}  // namespace

bool systemAppearanceIsDark() {
  if (auto portal = portalPrefersDark()) return *portal;
  if (auto gtk = gtkPrefersDark()) return *gtk;
  return true;
}

void QVSetsWindowController::install() {
  DialogMakers::setsWindowController = [] { return std::make_unique<QVSetsWindowController>(); };
}

QVSetsWindowController::QVSetsWindowController() = default;

QVSetsWindowController::~QVSetsWindowController() {
  removeMonitors();
  if (ui::Window* w = isWindowLoaded() ? window() : nullptr) w->setDelegate(nullptr);
  if (watermarkText) watermarkText->setDelegate(nullptr);
  for (long tag : {1000L, 2000L})
    if (ui::TextField* f = splitField(tag)) f->setDelegate(nullptr);
}

std::vector<QVButton*> QVSetsWindowController::sectionButtons() const {
  return {normalSetingsBtn, mouseSetingsBtn, shortcutSettingsBtn, watermarkSettingsBtn, recordScreenSettingsBtn,
          captrueSettingsBtn};
}

ui::TextField* QVSetsWindowController::splitField(long tag) const {
  return scrollContentView ? dynamic_cast<ui::TextField*>(scrollContentView->viewWithTag(tag)) : nullptr;
}

double QVSetsWindowController::pageHeight() const { return scrollContentView->frame().height(); }
double QVSetsWindowController::visibleHeight() const { return scrollView->frame().height(); }

void QVSetsWindowController::scrollPageTo(double y) {
  scrollView->contentView()->scrollToPoint(ui::Point{0, y});
  scrollView->reflectScrolledClipView();
}

void QVSetsWindowController::windowDidLoad() {
  AppDelegate* s = AppDelegate::sharedInstance();
  isNeedDisplay = true;
  scrollView->setDrawsBackground(true);
  scrollView->setBackgroundColor(kPanel);
  scrollContentView->setWantsLayer(true);
  scrollContentView->layer()->setBackgroundColor(kPanel);
  titleLabel->setTextColor(kText.colorWithAlphaComponent(0.7));
  titleLabel->setFont(ui::Font::systemFontOfSize(16));

  // The four pop-ups: an empty item 0 that is never a choice, then the table's titles.
  struct PopUp {
    ui::PopUpButton* box;
    std::vector<std::string> titles;
    long index;
  } popUps[] = {{videoTypeBox, s->videoTypes, s->videoTypeBoxIndex},
                {frameBox, s->frameTitles(), s->framItemIndex},
                {fpsBox, s->fpsTitles, s->fpsItemIndex},
                {audioExpBox, s->audioExtensions, s->audioExtensionIndex}};
  for (PopUp& p : popUps) {
    AppDelegate::fillPopUp(p.box, p.titles, clampedItem(p.index, p.titles.size()));
    p.box->setContentTintColor(ui::Color::whiteColor());
    ui::View* container = p.box->superview();
    container->setWantsLayer(true);
    container->layer()->setBackgroundColor(ui::Color::rgb255(49, 49, 61));
    container->layer()->setBorderWidth(0);
    container->layer()->setCornerRadius(5);
    container->layer()->setMasksToBounds(true);
    if (auto* arrow = dynamic_cast<ui::ImageView*>(container->viewWithTag(10))) {
      arrow->setImage(ui::Image::imageNamed("btnCombobox_Normal"));
      arrow->setEnabled(false);
      arrow->setWantsLayer(true);
      arrow->layer()->setBackgroundColor(ui::Color::rgb255(47, 55, 65));
    }
  }

  setUpWatermarkSection();
  scrollView->setDocumentView(scrollContentView);

  for (QVButton* b : sectionButtons()) {
    b->setWantsLayer(true);
    b->layer()->setBackgroundColor(kPanel);
    b->setTextColor(kText);
    b->setBordered(false);
    b->layer()->setCornerRadius(5);
    b->layer()->setMasksToBounds(true);
    b->isMouseColor = true;
  }
  normalSetingsBtn->setState(ui::ControlStateValueOn);
  selectedSetingsBtn = normalSetingsBtn;
  scrollPageTo(pageHeight() - visibleHeight());

  captrueBtn->setState(s->isCaptrueMirror ? 1 : 0);
  mouseShowBtn->setState(s->isShowMouse ? 1 : 0);
  mouseHight->setState(s->isMouseHight ? 1 : 0);
  mouseclickEffect->setState(s->isMouseClickEffect ? 1 : 0);
  showtimeBtn->setState(s->isShowReverseTime ? 1 : 0);
  for (ui::Button* b : {captrueBtn, mouseShowBtn, mouseHight, mouseclickEffect, showtimeBtn, splitTimeBtn, splitSizeBtn,
                        textWatermarkBtn, imageWatermarkBtn, noneWatermarkBtn, customTextwatermarkBtn,
                        timeWwatermarkBtn, waterShadowBtn})
    ButtonTextColor::setTextColor(*b, kText);

  scrollView->contentView()->postsBoundsChangedNotifications = true;
  boundsObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      ui::ViewBoundsDidChangeNotification, [this](const foundation::Notification&) { boundsDidChangeNotification(); },
      static_cast<const ui::View*>(scrollView->contentView()));

  fillHotKeyRows();
  if (auto* kind = dynamic_cast<ui::Control*>(waterContentView->viewWithTag(static_cast<long>(s->watermarkType) + 1)))
    changeWatermarkType(*kind, false);
  normalSetsAction(*normalSetingsBtn);
  isNeedDisplay = true;

  languageObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      "ChangeLanguageNotification", [this](const foundation::Notification&) { ChangeLoanguage(); });
  ChangeLoanguage();
  reloadSplitControls();
}

// ---------------------------------------------------------------- split

void QVSetsWindowController::reloadSplitControls() {
  if (!scrollContentView) return;
  reloadingSplit_ = true;
  splitTouched_ = false;
  splitTimeBtn->setState(0);
  splitSizeBtn->setState(0);
  splitField(1000)->setEnabled(false);
  splitField(2000)->setEnabled(false);
  const int64_t type = UserDefaults::standard().integerForKey("SplitType");
  if (type == 2) {
    splitSizeBtn->setState(1);
    splitSizeSaveAction(*splitSizeBtn);
  } else if (type == 1) {
    splitTimeBtn->setState(1);
    splitTimeSaveAction(*splitTimeBtn);
  }
  for (ui::Button* b : {splitTimeBtn, splitSizeBtn}) {
    b->setTitle(localizedStringForKey("Set_Split"));
    ButtonTextColor::setTitleColor(*b, ui::Color::whiteColor());
  }
  applySplitFieldColours();
  EncodeManager* encoder = AppDelegate::sharedInstance()->encodeManager();
  splitField(1000)->setIntValue(encoder->splitTime);
  splitField(2000)->setIntValue(encoder->splitSize);
  refreshCheckButtonImage();
  reloadingSplit_ = false;
}

void QVSetsWindowController::applySplitFieldColours() {
  const bool dark = systemAppearanceIsDark();
  for (long tag : {1000L, 2000L}) {
    ui::TextField* f = splitField(tag);
    f->setTextColor(dark ? ui::Color::whiteColor() : ui::Color::blackColor());
    f->setBackgroundColor(dark ? ui::Color::rgb255(49, 49, 61) : ui::Color::whiteColor());
  }
}

namespace {

void saveSplitChoice(ui::Button& sender, ui::Button& other, ui::TextField* own, ui::TextField* otherField, double max,
                     int type, ui::TextFieldDelegate* delegate, bool byUser) {
  other.setState(0);
  own->setDelegate(delegate);
  if (ui::Window* w = own->window()) w->makeFirstResponder(own);
  own->setEnabled(true);
  otherField->setEnabled(false);
  auto formatter = std::make_shared<ui::NumberFormatter>();
  formatter->minimum = 0;
  formatter->maximum = max;
  formatter->allowsFloats = false;
  own->setFormatter(formatter);
  const int stored = sender.state() == ui::ControlStateValueOn ? type : 0;
  UserDefaults::standard().setInteger(stored, "SplitType");
  // A split the user chooses here holds for every recording, not only the next one.
  if (byUser && stored != 0) AppDelegate::sharedInstance()->isAutoSplitOnce = false;
}

}  // namespace

void QVSetsWindowController::splitTimeSaveAction(ui::Control& sender) {
  saveSplitChoice(static_cast<ui::Button&>(sender), *splitSizeBtn, splitField(1000), splitField(2000), 999, 1, this,
                  !reloadingSplit_);
  if (!reloadingSplit_) splitTouched_ = true;
  refreshCheckButtonImage();
}

void QVSetsWindowController::splitSizeSaveAction(ui::Control& sender) {
  saveSplitChoice(static_cast<ui::Button&>(sender), *splitTimeBtn, splitField(2000), splitField(1000), 9999, 2, this,
                  !reloadingSplit_);
  if (!reloadingSplit_) splitTouched_ = true;
  refreshCheckButtonImage();
}

void QVSetsWindowController::controlTextDidChange(ui::TextField& field) {
  if (&field == watermarkText) {
    renderTextWatermark();
    return;
  }
  if (field.tag() == 1000 || field.tag() == 2000) splitTouched_ = true;
  if (field.tag() == 1000 && field.intValue() > 999) field.setIntValue(999);
  if (field.tag() == 2000 && field.intValue() > 9999) field.setIntValue(9999);
}

void QVSetsWindowController::controlTextDidEndEditing(ui::TextField& field) {
  if (&field == watermarkText) {
    renderTextWatermark();
    return;
  }
  controlTextDidChange(field);
}

// ---------------------------------------------------------------- sections

void QVSetsWindowController::sectionClicked(QVButton& sender, double y, bool swallowNextScroll) {
  if (selectedSetingsBtn) {
    selectedSetingsBtn->setState(0);
    selectedSetingsBtn->setNeedsDisplay();
  }
  sender.setState(1);
  sender.setNeedsDisplay();
  selectedSetingsBtn = &sender;
  if (swallowNextScroll) isNeedDisplay = false;
  const double before = scrollView->contentView()->bounds().origin.y;
  scrollPageTo(y);
  // No scroll, no notification to swallow.
  if (scrollView->contentView()->bounds().origin.y == before) isNeedDisplay = true;
}

void QVSetsWindowController::normalSetsAction(ui::Control& sender) {
  sectionClicked(static_cast<QVButton&>(sender), pageHeight() - visibleHeight(), true);
}
void QVSetsWindowController::mouseAction(ui::Control& sender) {
  sectionClicked(static_cast<QVButton&>(sender), pageHeight() - kMouseOffset - visibleHeight(), true);
}
void QVSetsWindowController::shortcutsetAction(ui::Control& sender) {
  sectionClicked(static_cast<QVButton&>(sender), pageHeight() - kHotKeysOffset - visibleHeight(), true);
}
void QVSetsWindowController::watermarkSetsAction(ui::Control& sender) {
  const bool none = AppDelegate::sharedInstance()->watermarkType == 2;
  sectionClicked(static_cast<QVButton&>(sender), none ? 0 : pageHeight() - kWatermarkOffset - visibleHeight(), true);
}
void QVSetsWindowController::recordscreenAction(ui::Control& sender) {
  sectionClicked(static_cast<QVButton&>(sender), 0, false);
}
void QVSetsWindowController::captrueSetsAction(ui::Control& sender) {
  sectionClicked(static_cast<QVButton&>(sender), 0, true);
}

void QVSetsWindowController::boundsDidChangeNotification() {
  if (!isNeedDisplay) {
    isNeedDisplay = true;
    return;
  }
  AppDelegate::sharedInstance()->isResetEventMonitor = false;
  const double y = scrollView->contentView()->documentVisibleRect().origin.y;
  const double D = pageHeight(), V = visibleHeight();
  QVButton* chosen = nullptr;
  if (y > D - 130 - V) chosen = normalSetingsBtn;
  else if (y > D - 270 - V) chosen = mouseSetingsBtn;
  else if (y > D - 420 - V) chosen = shortcutSettingsBtn;
  else if (y > 20) chosen = watermarkSettingsBtn;
  for (QVButton* b : sectionButtons()) {
    if (chosen) b->setState(b == chosen ? 1 : 0);
    b->setNeedsDisplay();
  }
  if (chosen) selectedSetingsBtn = chosen;
}

// ---------------------------------------------------------------- general, mouse, camera

void QVSetsWindowController::choosePopUp(ui::PopUpButton& sender, const char* key, std::atomic<long>& index,
                                         ui::PopUpButton* mainBox) {
  const int i = sender.indexOfSelectedItem();
  if (i < 1) {
    // Item 0 is no choice: the stored one stays shown.
    sender.selectItemAtIndex(static_cast<int>(index) + 1);
    sender.setTitle(sender.titleOfSelectedItem());
    return;
  }
  sender.setTitle(sender.titleOfSelectedItem());
  index = i - 1;
  if (mainBox && i < mainBox->numberOfItems()) {
    mainBox->selectItemAtIndex(i);
    mainBox->setTitle(mainBox->titleOfSelectedItem());
  }
  UserDefaults::standard().setInteger(index, key);
}

void QVSetsWindowController::videoTypeChangeAction(ui::PopUpButton& sender) {
  choosePopUp(sender, "VideoTypeIndex", AppDelegate::sharedInstance()->videoTypeBoxIndex, nullptr);
}

void QVSetsWindowController::frameChangeAction(ui::PopUpButton& sender) {
  AppDelegate* s = AppDelegate::sharedInstance();
  choosePopUp(sender, "FramItemIndex", s->framItemIndex, s->frameItemBox);
}

void QVSetsWindowController::fpsChangeAction(ui::PopUpButton& sender) {
  AppDelegate* s = AppDelegate::sharedInstance();
  if (sender.indexOfSelectedItem() >= 1) {
    const std::string title = sender.titleOfSelectedItem();
    s->fps = std::strtof(title.substr(0, title.find(' ')).c_str(), nullptr);
  }
  choosePopUp(sender, "FpsItemIndex", s->fpsItemIndex, s->fpstemBox);
}

void QVSetsWindowController::audioExpChangeAction(ui::PopUpButton& sender) {
  AppDelegate* s = AppDelegate::sharedInstance();
  choosePopUp(sender, "AudioTypeIndex", s->audioExtensionIndex, s->audioExtensionBox);
}

void QVSetsWindowController::changemouseAction(ui::Control& sender) {
  AppDelegate* s = AppDelegate::sharedInstance();
  const bool on = static_cast<ui::Button&>(sender).state() == ui::ControlStateValueOn;
  capture::ScreenInputRef input = s->recordManager()->captureScreenInput;
  if (&sender == mouseShowBtn) {
    s->isShowMouse = on;
    if (input) input->capturesCursor = on;
  } else if (&sender == mouseHight) {
    s->isMouseHight = on;
  } else if (&sender == mouseclickEffect) {
    s->isMouseClickEffect = on;
    if (input) input->capturesMouseClicks = on;
  } else if (&sender == showtimeBtn) {
    s->isShowReverseTime = on;
  }
  UserDefaults& d = UserDefaults::standard();
  d.setBool(s->isMouseHight, "IsMouseHighlight");
  d.setBool(s->isShowMouse, "IsShowMouse");
  d.setBool(s->isMouseClickEffect, "IsMouseClickEffect");
  d.setBool(s->isShowReverseTime, "IsShowReverseTime");
  refreshCheckButtonImage();
}

void QVSetsWindowController::captrueChangeAction(ui::Control& sender) {
  AppDelegate* s = AppDelegate::sharedInstance();
  s->isCaptrueMirror = static_cast<ui::Button&>(sender).state() == ui::ControlStateValueOn;
  UserDefaults::standard().setBool(s->isCaptrueMirror, "IsCaptrueMirrored");
  refreshCheckButtonImage();
}

void QVSetsWindowController::refreshCheckButtonImage() {
  const ui::Image on = ui::Image::imageNamed("rd_Checked_Normal");
  const ui::Image off = ui::Image::imageNamed("rd_NoChecked_Normal");
  // The split, kind and text-source buttons are check boxes of the same look.
  for (ui::Button* b : {mouseShowBtn, mouseHight, mouseclickEffect, showtimeBtn, captrueBtn, splitTimeBtn, splitSizeBtn,
                        textWatermarkBtn, imageWatermarkBtn, noneWatermarkBtn, customTextwatermarkBtn,
                        timeWwatermarkBtn, waterShadowBtn}) {
    if (!b) continue;
    b->setImage(b->state() == ui::ControlStateValueOn ? on : off);
    b->setNeedsDisplay();
  }
  const std::pair<ui::Button*, const char*> titled[] = {{mouseShowBtn, "Set_mouseShowBtn"},
                                                         {mouseHight, "Set_mouseHight"},
                                                         {mouseclickEffect, "Set_mouseclickEffect"},
                                                         {showtimeBtn, "Set_showtimeBtn"}};
  for (const auto& [b, key] : titled) b->setTitle(localizedStringForKey(key));
  for (ui::Button* b : {mouseShowBtn, mouseHight, mouseclickEffect, showtimeBtn, captrueBtn})
    ButtonTextColor::setTitleColor(*b, ui::Color::rgb255(232, 232, 232));
}

// ---------------------------------------------------------------- closing

bool QVSetsWindowController::windowShouldClose(ui::Window&) {
  AppDelegate* s = AppDelegate::sharedInstance();
  EncodeManager* encoder = s->encodeManager();
  UserDefaults& d = UserDefaults::standard();
  // An empty or 0 field keeps the wrapper's value: a split of 0 would split at every frame.
  const int time = splitField(1000)->intValue();
  const int size = splitField(2000)->intValue();
  if (time > 0) encoder->splitTime = time;
  else foundation::consoleLog("Split length %d refused; %d s kept", time, encoder->splitTime);
  if (size > 0) encoder->splitSize = size;
  else foundation::consoleLog("Split size %d refused; %d MB kept", size, encoder->splitSize);
  splitField(1000)->setIntValue(encoder->splitTime);
  splitField(2000)->setIntValue(encoder->splitSize);
  int type = splitTimeBtn->state() == ui::ControlStateValueOn ? 1 : splitSizeBtn->state() == ui::ControlStateValueOn ? 2 : 0;
  if ((type == 1 && encoder->splitTime <= 0) || (type == 2 && encoder->splitSize <= 0)) {
    foundation::consoleLog("No split value above 0: recordings are not split");
    type = 0;
  }
  d.setInteger(type, "SplitType");
  // Split as the user set it here: for every recording. Untouched, a once-only split stays once-only.
  if (type != 0 && splitTouched_) s->isAutoSplitOnce = false;
  d.setInteger(encoder->splitTime, "SplitTime");
  d.setInteger(encoder->splitSize, "SplitSize");
  s->isResetEventMonitor = false;
  removeMonitors();
  if (s->watermarkType == 0) renderTextWatermark();
  s->isCanKeyEvent = true;
  return true;
}

// ---------------------------------------------------------------- language

void QVSetsWindowController::relabelContainer(ui::View* container, const char* format, const std::vector<long>& dimTags) {
  if (!container) return;
  const ui::Font font = LanguageManager::isEnglishLanguage() ? ui::Font::fontWithName(".AppleSystemUIFont", 13)
                                                             : ui::Font::fontWithName(".AppleSystemUIFontThin", 13);
  for (ui::View* v : container->subviews()) {
    auto* label = dynamic_cast<ui::TextField*>(v);
    if (!label || label->tag() == 0 || label->tag() == 1000 || label->tag() == 2000) continue;
    char key[64];
    std::snprintf(key, sizeof key, format, label->tag());
    label->setStringValue(localizedStringForKey(key));
    label->setFont(font);
    const bool dim = std::find(dimTags.begin(), dimTags.end(), label->tag()) != dimTags.end();
    label->setTextColor(kText.colorWithAlphaComponent(dim ? 0.7 : 1));
    label->setNeedsDisplay();
  }
}

std::vector<ui::Button*> QVSetsWindowController::titledButtons() const {
  std::vector<ui::Button*> out;
  for (QVButton* b : sectionButtons()) out.push_back(b);
  for (ui::Button* b : {static_cast<ui::Button*>(addwaterImageBtn), static_cast<ui::Button*>(preViewWaterBtn),
                        static_cast<ui::Button*>(preViewTextWaterBtn), customTextwatermarkBtn, timeWwatermarkBtn,
                        mouseShowBtn, mouseHight, mouseclickEffect, showtimeBtn, textWatermarkBtn, imageWatermarkBtn,
                        noneWatermarkBtn, captrueBtn, waterShadowBtn})
    out.push_back(b);
  return out;
}

void QVSetsWindowController::ChangeLoanguage() {
  AppDelegate* s = AppDelegate::sharedInstance();
  watermarkText->setStringValue(*s->watermarkTextString.ref());
  const std::string title = localizedStringForKey("Set_titleLabel");
  window()->setTitle(title);
  titleLabel->setStringValue(title);
  AppDelegate::fillPopUp(frameBox, s->frameTitles(), clampedItem(s->framItemIndex, s->frameTitles().size()));
  fillTimeFormatPopUp();
  splitSizeBtn->setTitle(localizedStringForKey("Set_Split"));
  splitTimeBtn->setTitle(localizedStringForKey("Set_Split"));

  // The page's own labels are dim; of the hot-key section only the hint is.
  relabelContainer(scrollContentView, "Set_label_%ld", {1, 2, 3, 4, 5, 6, 7, 8, 9, 11});
  relabelContainer(topsetContentView, "Set_label_%ld", {1000001, 1000005, 1000006});
  relabelContainer(waterContentView, "Set_waterLabel_%ld", {100000});
  relabelContainer(ownedTextPanel_.get(), "Set_textWaterlabel_%ld", {});
  relabelContainer(ownedImagePanel_.get(), "Set_imageWaterlabel_%ld", {});
  if (selectEventBtn) selectEventBtn->setTitle(localizedStringForKey("Set_selectEventBtn"));
  for (ui::Button* row : {startstopEventBtn, resumepauseEventBtn, onoffCaptrueEventBtn, screenshotEventBtn})
    if (auto* companion = row->superview()->viewWithTag(row->tag() * 10))
      static_cast<ui::Button*>(companion)->setTitle(localizedStringForKey("Set_resetEventBtn"));
  hotKeyMessageLabel->setStringValue("");

  const std::pair<ui::Button*, const char*> titles[] = {
      {normalSetingsBtn, "Set_normalSetingsBtn"}, {mouseSetingsBtn, "Set_mouseSetingsBtn"},
      {shortcutSettingsBtn, "Set_shortcutSettingsBtn"}, {watermarkSettingsBtn, "Set_watermarkSettingsBtn"},
      {recordScreenSettingsBtn, "Set_recordScreenSettingsBtn"}, {captrueSettingsBtn, "Set_captrueSettingsBtn"},
      {addwaterImageBtn, "Set_addwaterImageBtn"}, {preViewWaterBtn, "Set_preViewWaterBtn"},
      {preViewTextWaterBtn, "Set_preViewWaterBtn"}, {customTextwatermarkBtn, "Set_customTextwatermarkBtn"},
      {timeWwatermarkBtn, "Set_timeWwatermarkBtn"}, {mouseShowBtn, "Set_mouseShowBtn"},
      {mouseHight, "Set_mouseHight"}, {mouseclickEffect, "Set_mouseclickEffect"}, {showtimeBtn, "Set_showtimeBtn"},
      {textWatermarkBtn, "Set_textWatermarkBtn"}, {imageWatermarkBtn, "Set_imageWatermarkBtn"},
      {noneWatermarkBtn, "Set_noneWatermarkBtn"}, {captrueBtn, "Set_captrueBtn"},
      {waterShadowBtn, "Set_waterShadowBtn"}};
  for (const auto& [b, key] : titles) b->setTitle(localizedStringForKey(key));

  const ui::Font font = LanguageManager::isEnglishLanguage() ? ui::Font::fontWithName(".AppleSystemUIFont", 13)
                                                             : ui::Font::fontWithName(".AppleSystemUIFontThin", 13);
  if (selectEventBtn) selectEventBtn->setFont(font);
  for (ui::Button* b : titledButtons()) b->setFont(font);

  EncodeManager* encoder = s->encodeManager();
  splitField(1000)->setIntValue(encoder->splitTime);
  splitField(2000)->setIntValue(encoder->splitSize);
  // The fields keep the colours of the desktop's appearance (black on the dark field would be unreadable).
  applySplitFieldColours();
  refreshCheckButtonImage();
}

}  // namespace dialogs
