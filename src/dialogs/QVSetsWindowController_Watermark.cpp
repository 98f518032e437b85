// The watermark section: kind, text source, time format, font, colour, opacity, image file and the placement
// preview. Every change goes to the shared state at once, which the frame compositor reads on each frame, so a
// running recording shows it from the next frame on.
#include <cstdio>

#include "dialogs/PreWatermarkWindowController.h"
#include "dialogs/QVSetsWindowController.h"
#include "engine/FrameCompositor.h"
#include "kit/QVButton.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/FontPanel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "state/AppDelegate.h"
#include "state/CommonServices.h"
#include "state/LanguageManager.h"
#include "state/QVAlertBlocks.h"
#include "state/TZBookmark.h"

namespace dialogs {

using foundation::UserDefaults;
using LanguageManager::localizedStringForKey;

namespace {

const ui::Color kText = ui::Color::rgb255(215, 214, 217);
const ui::Color kField = ui::Color::rgb255(49, 49, 61);

void dropDownLook(ui::View* v) {
  v->setWantsLayer(true);
  v->layer()->setBackgroundColor(kField);
  v->layer()->setBorderWidth(1);
  v->layer()->setBorderColor(ui::Color::darkGrayColor());
  v->layer()->setCornerRadius(5);
  v->layer()->setMasksToBounds(true);
}

void fieldLook(ui::TextField* f) {
  f->setDrawsBackground(true);
  f->setBackgroundColor(kField);
  f->setWantsLayer(true);
  f->layer()->setCornerRadius(5);
  f->layer()->setMasksToBounds(true);
  f->setTextColor(kText);
}

std::unique_ptr<ui::ImageView> arrowView(const ui::Rect& frame) {
  auto arrow = std::make_unique<ui::ImageView>(frame);
  arrow->setImage(ui::Image::imageNamed("btnCombobox_Normal"));
  arrow->setEnabled(false);
  arrow->setWantsLayer(true);
  arrow->layer()->setBackgroundColor(ui::Color::rgb255(47, 55, 65));
  return arrow;
}

std::string percent(float alpha) {
  char text[16];
  std::snprintf(text, sizeof text, "%.f%%", static_cast<double>(alpha) * 100);
  return text;
}

ui::Font uiFont(const QFont& f) {
  const double size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
  return ui::Font::fontWithName(f.family().toStdString(), size);
}

void setSizeTitle(QVButton* b, const QFont& font) {
  char text[16];
  std::snprintf(text, sizeof text, "%.f", uiFont(font).pointSize());
  b->setTitle(text);
  b->setFont(ui::Font::fontWithName(font.family().toStdString(), 13));
}

}  // namespace

void QVSetsWindowController::fillTimeFormatPopUp() {
  AppDelegate* s = AppDelegate::sharedInstance();
  const std::vector<std::string> styles = *s->timeFramStyles.ref();
  // An index beyond the styles of this language (they differ in number) means the first style.
  if (s->timeFramStyleIndex < 0 || s->timeFramStyleIndex >= static_cast<long>(styles.size())) s->timeFramStyleIndex = 0;
  AppDelegate::fillPopUp(timeFramTypeBtn, styles, s->timeFramStyleIndex + 1);
  timeFramTypeBtn->setContentTintColor(ui::Color::whiteColor());
}

void QVSetsWindowController::setUpWatermarkSection() {
  AppDelegate* s = AppDelegate::sharedInstance();
  fillTimeFormatPopUp();
  timeFramTypeBtn->setAction([this](ui::Control& c) { timeWatermarkChangeAction(static_cast<ui::PopUpButton&>(c)); });
  ui::View* formatBox = timeFramTypeBtn->superview();
  dropDownLook(formatBox);
  if (auto* arrow = dynamic_cast<ui::ImageView*>(formatBox->viewWithTag(10))) {
    arrow->setImage(ui::Image::imageNamed("btnCombobox_Normal"));
    arrow->setEnabled(false);
    arrow->setWantsLayer(true);
    arrow->layer()->setBackgroundColor(ui::Color::rgb255(47, 55, 65));
  }

  const QFont font = *s->textWatermarkFont.ref();
  fontTypeBtn->setTextColor(ui::Color::rgb255(232, 232, 232));
  setSizeTitle(fontTypeBtn, font);
  const ui::Size fb = fontTypeBtn->frame().size;
  fontTypeBtn->addSubview(arrowView(ui::Rect(fb.width - fb.height, 0, fb.height, fb.height)));
  fontTypeBtn->setTexteEdgeInsets(ui::EdgeInsets{0, 0, 0, fb.height});
  fontTypeBtn->setAction([this](ui::Control& c) { watermarkFontAction(c); });

  dropDownLook(fontColorBtn);
  const ui::Size cb = fontColorBtn->frame().size;
  fontColorBtn->addSubview(arrowView(ui::Rect(cb.width - cb.height, 0, cb.height, cb.height)));
  auto swatch = std::make_unique<ui::ImageView>(ui::Rect((cb.width - cb.height - (cb.height - 6)) / 2, 3, cb.height - 6, cb.height - 6));
  swatch->setTag(10);
  swatch->setEnabled(false);
  swatch->setWantsLayer(true);
  swatch->layer()->setCornerRadius(3);
  swatch->layer()->setMasksToBounds(true);
  swatch->layer()->setBackgroundColor(ui::Color::fromQColor(*s->textWatermarkColor.ref()));
  fontColorBtn->addSubview(std::move(swatch));
  fontColorBtn->setBordered(false);
  fontColorBtn->setAction([this](ui::Control& c) { watermarkColorActiion(c); });

  dropDownLook(fontTypeBtn);
  fontTypeBtn->setBordered(false);
  fieldLook(watermarkText);
  dropDownLook(watermarkText);

  for (ui::Slider* slider : {textWaterAlphaSlider, imageWaterAlphaSlider}) {
    slider->setMinValue(0);
    slider->setMaxValue(1);
    slider->setDoubleValue(s->watermarkAlpha);
    slider->setContinuous(true);
    slider->setAction([this](ui::Control& c) { watermarkAlphaAction(c); });
  }
  for (ui::TextField* f : {alphaValueTextField, watermarkAlphaLabel, waterImagePathTextField}) {
    fieldLook(f);
    f->setAlignment(f == waterImagePathTextField ? ui::TextAlignment::Left : ui::TextAlignment::Center);
  }
  alphaValueTextField->setStringValue(percent(s->watermarkAlpha));
  watermarkAlphaLabel->setStringValue(percent(s->watermarkAlpha));

  for (ui::Button* kind : {textWatermarkBtn, imageWatermarkBtn, noneWatermarkBtn})
    kind->setAction([this](ui::Control& c) { changeWatermarkType(c); });
  for (QVButton* b : {addwaterImageBtn, preViewWaterBtn, preViewTextWaterBtn}) {
    b->setWantsLayer(true);
    b->layer()->setBackgroundColor(kField);
    b->setBordered(false);
    b->layer()->setCornerRadius(5);
    b->layer()->setMasksToBounds(true);
    b->setTextColor(kText);
  }
  addwaterImageBtn->setAction([this](ui::Control& c) { addwatermarkImageBtn(c); });
  preViewWaterBtn->setAction([this](ui::Control& c) { preViewWatermarkAction(c); });
  preViewTextWaterBtn->setAction([this](ui::Control& c) { preViewWatermarkAction(c); });

  watermarkText->setStringValue(*s->watermarkTextString.ref());
  waterShadowBtn->setState(s->isWatermarkShadow ? 1 : 0);
  waterShadowBtn->setAction([this](ui::Control& c) { waterShadow(c); });
  for (ui::Button* b : {textWatermarkBtn, imageWatermarkBtn, noneWatermarkBtn, customTextwatermarkBtn, timeWwatermarkBtn})
    ButtonTextColor::setTitleColor(*b, kText);
  customTextwatermarkBtn->setAction([this](ui::Control& c) { textwatermarkType(c); });
  timeWwatermarkBtn->setAction([this](ui::Control& c) { textwatermarkType(c); });
  textwatermarkType(s->isTimeTextWatermark ? *timeWwatermarkBtn : *customTextwatermarkBtn);
  const UserDefaults& d = UserDefaults::standard();
  if (d.hasKey("Watermark_imagePath")) waterImagePathTextField->setStringValue(d.stringForKey("Watermark_imagePath"));
  if (auto* kind = dynamic_cast<ui::Control*>(waterContentView->viewWithTag(static_cast<long>(s->watermarkType) + 1)))
    changeWatermarkType(*kind, false);
}

void QVSetsWindowController::changeWatermarkType(ui::Control& sender) { changeWatermarkType(sender, true); }

void QVSetsWindowController::changeWatermarkType(ui::Control& sender, bool needScroll) {
  AppDelegate* s = AppDelegate::sharedInstance();
  for (ui::View* v : sender.superview()->subviews())
    if (auto* b = dynamic_cast<ui::Button*>(v)) b->setState(b == &sender ? 1 : 0);
  ui::View* page = scrollContentView;
  const ui::Rect f = page->frame();
  auto place = [&](std::unique_ptr<ui::View>& panel, double below) {
    if (panel->superview() == page) return;
    panel->setFrameOrigin(ui::Point{panel->frame().origin.x, waterContentView->frame().minY() - below});
    page->addSubview(panel.get());
  };
  auto remove = [&](std::unique_ptr<ui::View>& panel) {
    if (panel->superview()) panel->removeFromSuperview();
  };
  switch (sender.tag()) {
    case 3:
      s->watermarkType = 2;
      page->setFrame(ui::Rect(f.origin.x, f.origin.y, f.width(), kNonePageHeight));
      remove(ownedTextPanel_);
      remove(ownedImagePanel_);
      break;
    case 2:
      s->watermarkType = 1;
      remove(ownedTextPanel_);
      page->setFrame(ui::Rect(f.origin.x, f.origin.y, f.width(), kImagePageHeight));
      place(ownedImagePanel_, 94);
      break;
    case 1:
      s->watermarkType = 0;
      remove(ownedImagePanel_);
      page->setFrame(ui::Rect(f.origin.x, f.origin.y, f.width(), kTextPageHeight));
      place(ownedTextPanel_, 222);
      if (!s->isTimeTextWatermark) renderTextWatermark();
      break;
    default:
      break;
  }
  refreshCheckButtonImage();
  if (scrollView->documentView() == page) {
    scrollView->tile();
    const double y = scrollView->contentView()->bounds().origin.y;
    if (needScroll) {
      isNeedDisplay = true;
      scrollPageTo(s->watermarkType != 2 ? page->frame().height() - kWatermarkOffset - visibleHeight() : 0);
    } else {
      scrollPageTo(y);
    }
  }
  if (needScroll) UserDefaults::standard().setInteger(static_cast<int64_t>(s->watermarkType), "Watermark_Type");
}

void QVSetsWindowController::textwatermarkType(ui::Control& sender) {
  AppDelegate* s = AppDelegate::sharedInstance();
  if (&sender == customTextwatermarkBtn) {
    customTextwatermarkBtn->setState(1);
    timeWwatermarkBtn->setState(0);
    if (ui::Window* w = isWindowLoaded() ? window() : nullptr) w->makeFirstResponder(watermarkText);
    watermarkText->setTextColor(ui::Color::whiteColor());
    s->isTimeTextWatermark = false;
    renderTextWatermark();
  } else {
    s->isTimeTextWatermark = true;
    watermarkText->setTextColor(ui::Color::rgb255(136, 136, 136));
    if (ui::Window* w = isWindowLoaded() ? window() : nullptr) w->makeFirstResponder(nullptr);
    customTextwatermarkBtn->setState(0);
    timeWwatermarkBtn->setState(1);
  }
  refreshCheckButtonImage();
}

void QVSetsWindowController::timeWatermarkChangeAction(ui::PopUpButton& sender) {
  AppDelegate* s = AppDelegate::sharedInstance();
  const int i = sender.indexOfSelectedItem();
  if (i >= 1) s->timeFramStyleIndex = i - 1;
  sender.selectItemAtIndex(static_cast<int>(s->timeFramStyleIndex) + 1);
  sender.setTitle(sender.titleOfSelectedItem());
}

void QVSetsWindowController::watermarkFontAction(ui::Control&) {
  ui::FontManager& fm = ui::FontManager::sharedFontManager();
  fm.setSelectedFont(uiFont(*AppDelegate::sharedInstance()->textWatermarkFont.ref()));
  fm.setAction([this](ui::FontManager&) { changeFont(); });
  fm.orderFrontFontPanel();
}

void QVSetsWindowController::changeFont() {
  AppDelegate* s = AppDelegate::sharedInstance();
  const ui::Font font = ui::FontManager::sharedFontManager().convertFont(uiFont(*s->textWatermarkFont.ref()));
  const QFont q = compositor::watermarkFont(font.familyName(), font.pointSize());
  s->textWatermarkFont = q;
  setSizeTitle(fontTypeBtn, q);
  foundation::consoleLog("pointSize：%f ，fontName : %s , familyName : %s", font.pointSize(), font.familyName().c_str(),
                         font.familyName().c_str());
  UserDefaults& d = UserDefaults::standard();
  d.setDouble(font.pointSize(), "Watermark_pointSize");
  d.setString(font.familyName(), "Watermark_fontName");
  renderTextWatermark();
}

void QVSetsWindowController::watermarkColorActiion(ui::Control&) { selectColor(); }

void QVSetsWindowController::selectColor() {
  ui::ColorPanel& panel = ui::ColorPanel::sharedColorPanel();
  panel.setColor(ui::Color::fromQColor(*AppDelegate::sharedInstance()->textWatermarkColor.ref()));
  panel.setMode(ui::ColorPanelMode::RGB);
  panel.setShowsAlpha(true);
  panel.setAction([this](ui::ColorPanel&) { changeColor(); });
  panel.orderFront();
}

void QVSetsWindowController::changeColor() {
  AppDelegate* s = AppDelegate::sharedInstance();
  const ui::Color c = ui::ColorPanel::sharedColorPanel().color();
  s->textWatermarkColor = c.toQColor();
  if (ui::View* swatch = fontColorBtn->viewWithTag(10)) swatch->layer()->setBackgroundColor(c);
  // The opacity stays in memory: the stored colour has three components.
  foundation::PlistArray rgb{foundation::PlistValue(static_cast<double>(static_cast<float>(c.redComponent()))),
                             foundation::PlistValue(static_cast<double>(static_cast<float>(c.greenComponent()))),
                             foundation::PlistValue(static_cast<double>(static_cast<float>(c.blueComponent())))};
  UserDefaults::standard().setObject(foundation::PlistValue(rgb), "Watermark_color");
  renderTextWatermark();
}

void QVSetsWindowController::watermarkAlphaAction(ui::Control& sender) {
  AppDelegate* s = AppDelegate::sharedInstance();
  s->watermarkAlpha = sender.floatValue();
  (&sender == textWaterAlphaSlider ? imageWaterAlphaSlider : textWaterAlphaSlider)->setDoubleValue(s->watermarkAlpha);
  alphaValueTextField->setStringValue(percent(s->watermarkAlpha));
  watermarkAlphaLabel->setStringValue(percent(s->watermarkAlpha));
  UserDefaults::standard().setFloat(s->watermarkAlpha, "Watermark_alpha");
  renderTextWatermark();
}

void QVSetsWindowController::waterShadow(ui::Control& sender) {
  AppDelegate::sharedInstance()->isWatermarkShadow = static_cast<ui::Button&>(sender).state() == ui::ControlStateValueOn;
  refreshCheckButtonImage();
}

void QVSetsWindowController::addwatermarkImageBtn(ui::Control&) {
  auto panel = ui::OpenPanel::openPanel();
  panel->allowedFileTypes = {"png", "jpeg", "JPEG", "PNG", "jpg"};
  panel->message = "";
  panel->allowsMultipleSelection = false;
  panel->canChooseFiles = true;
  panel->canChooseDirectories = false;
  panel->canCreateDirectories = false;
  if (panel->runModal() != ui::ModalResponse::OK || panel->URLs().empty()) return;
  useWatermarkImageFile(panel->URLs().front());
}

bool QVSetsWindowController::useWatermarkImageFile(const std::string& path) {
  const QImage image = compositor::loadWatermarkImage(path);
  if (image.isNull() || image.width() <= 0) {
    // The previous picture and path stay: an empty one would be stored as chosen.
    QVAlertBlocks::showModleMessage(localizedStringForKey("Alert_WatermarkImage_Unreadable"));
    return false;
  }
  AppDelegate::sharedInstance()->watermarkImage = image;
  waterImagePathTextField->setStringValue(path);
  TZBookmark& bookmarks = TZBookmark::defaultShareBookmark();
  bookmarks.saveOpenFileToBookmarkWithFilePath(path);
  bookmarks.BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
  UserDefaults::standard().setString(path, "Watermark_imagePath");
  return true;
}

void QVSetsWindowController::renderTextWatermark() {
  AppDelegate* s = AppDelegate::sharedInstance();
  if (s->watermarkType != 0) return;
  const std::string text = watermarkText->stringValue();
  s->watermarkTextString = text;
  s->watermarkImage = compositor::saveImageWithText(text, *s->textWatermarkFont.ref(), *s->textWatermarkColor.ref(),
                                                    s->watermarkAlpha);
}

void QVSetsWindowController::preViewWatermarkAction(ui::Control&) {
  AppDelegate* s = AppDelegate::sharedInstance();
  if (s->watermarkType == 0) {
    if (s->isTimeTextWatermark) {
      const std::string now = compositor::timeTextForDate(*s->timeFramStyles.ref(), s->timeFramStyleIndex,
                                                          AppDelegate::getNowTimeTimestamp());
      s->watermarkImage = compositor::saveImageWithText(now, *s->textWatermarkFont.ref(), *s->textWatermarkColor.ref(),
                                                        s->watermarkAlpha);
    } else {
      renderTextWatermark();
    }
  }
  PreWatermarkWindowController dialog;
  ui::Window* w = dialog.window();
  const ui::Rect settings = window()->frame();
  const ui::Rect f = w->frame();
  w->setFrameOrigin(ui::Point{settings.midX() - f.width() / 2, settings.midY() - f.height() / 2});
  if (ui::Application* app = ui::Application::shared()) app->runModalForWindow(*w);
}

}  // namespace dialogs
