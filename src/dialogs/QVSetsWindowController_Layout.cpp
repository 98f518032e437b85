// The settings window's layout, built in code: the section buttons, the page and its sections. Sections at the
// top of the page keep their distance to its top when its height changes; the recording and camera sections
// keep theirs to its bottom.
#include <memory>

#include "dialogs/QVSetsWindowController.h"
#include "kit/QVButton.h"
#include "kit/ToolWindowLook.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "state/LanguageManager.h"

namespace dialogs {

namespace {

using ui::Rect;
constexpr double kWidth = 640, kHeight = 350;
constexpr double kPageWidth = 458;
constexpr uint32_t kTop = ui::AutoresizingMask::MinYMargin;

// A rectangle `o` points below the top of a view of height `h`.
Rect below(double h, double x, double o, double w, double height) { return Rect(x, h - o - height, w, height); }

ui::TextField* addLabel(ui::View& parent, long tag, const Rect& frame, uint32_t mask = 0) {
  auto label = ui::TextField::labelWithString("");
  label->setFrame(frame);
  label->setTag(tag);
  label->setAutoresizingMask(mask);
  label->setTextColor(ui::Color::rgb255(215, 214, 217));
  return parent.addSubview(std::move(label));
}

ui::Button* addCheck(ui::View& parent, const Rect& frame, uint32_t mask = 0) {
  auto b = std::make_unique<ui::Button>(frame);
  b->setButtonType(ui::ButtonType::PushOnPushOff);
  b->setBordered(false);
  b->setImagePosition(ui::CellImagePosition::ImageLeft);
  b->setImageScaling(ui::ImageScaling::ProportionallyDown);
  b->setAlignment(ui::TextAlignment::Left);
  b->setAutoresizingMask(mask);
  return parent.addSubview(std::move(b));
}

// A pop-up inside a rounded container whose right end (tag 10) shows the arrow.
ui::PopUpButton* addPopUp(ui::View& parent, const Rect& frame, uint32_t mask = 0) {
  auto box = std::make_unique<ui::View>(frame);
  box->setAutoresizingMask(mask);
  ui::View* container = parent.addSubview(std::move(box));
  auto popUp = std::make_unique<ui::PopUpButton>(Rect(0, 0, frame.width(), frame.height()));
  popUp->setBordered(false);
  ui::PopUpButton* raw = container->addSubview(std::move(popUp));
  auto arrow = std::make_unique<ui::ImageView>(Rect(frame.width() - frame.height(), 0, frame.height(), frame.height()));
  arrow->setTag(10);
  container->addSubview(std::move(arrow));
  return raw;
}

QVButton* addButton(ui::View& parent, const Rect& frame, uint32_t mask = 0) {
  auto b = std::make_unique<QVButton>(frame);
  b->setAutoresizingMask(mask);
  return parent.addSubview(std::move(b));
}

ui::TextField* addField(ui::View& parent, long tag, const Rect& frame, uint32_t mask = 0) {
  auto f = ui::TextField::textFieldWithString("");
  f->setFrame(frame);
  f->setTag(tag);
  f->setAutoresizingMask(mask);
  f->setBezeled(false);
  f->setBordered(false);
  f->setDrawsBackground(true);
  f->setBackgroundColor(ui::Color::rgb255(49, 49, 61));
  f->setTextColor(ui::Color::rgb255(215, 214, 217));
  return parent.addSubview(std::move(f));
}

}  // namespace

void QVSetsWindowController::loadWindow() {
  auto window = std::make_unique<ui::Window>(Rect(0, 0, kWidth, kHeight),
                                             ui::WindowStyleMask::Titled | ui::WindowStyleMask::Closable);
  ui::View* content = window->contentView();
  kit::ToolWindowLook look = kit::applyToolWindowLook(*window, "");
  titleLabel = look.titleLabel;
  buildSectionButtons(*content);

  auto scroll = std::make_unique<ui::ScrollView>(Rect(148, 10, kWidth - 160, kHeight - 50));
  scroll->setHasVerticalScroller(true);
  scroll->setAutohidesScrollers(false);
  scroll->setBorderType(ui::BorderType::NoBorder);
  scrollView = content->addSubview(std::move(scroll));

  ownedPage_ = std::make_unique<ui::View>(Rect(0, 0, kPageWidth, kTextPageHeight));
  scrollContentView = ownedPage_.get();
  buildGeneralSection(*scrollContentView);
  buildMouseSection(*scrollContentView);
  buildHotKeySection(*scrollContentView);
  buildWatermarkSection(*scrollContentView);
  buildRecordAndCameraSections(*scrollContentView);
  window->setDelegate(this);
  setWindow(std::move(window));
}

void QVSetsWindowController::buildSectionButtons(ui::View& content) {
  QVButton** buttons[] = {&normalSetingsBtn, &mouseSetingsBtn, &shortcutSettingsBtn,
                          &watermarkSettingsBtn, &recordScreenSettingsBtn, &captrueSettingsBtn};
  void (QVSetsWindowController::*actions[])(ui::Control&) = {
      &QVSetsWindowController::normalSetsAction, &QVSetsWindowController::mouseAction,
      &QVSetsWindowController::shortcutsetAction, &QVSetsWindowController::watermarkSetsAction,
      &QVSetsWindowController::recordscreenAction, &QVSetsWindowController::captrueSetsAction};
  for (int i = 0; i < 6; ++i) {
    ui::Coder layout(Rect(16, kHeight - 74 - i * 40, 118, 30));
    QVButton* b = content.addSubview(std::make_unique<QVButton>(layout));
    b->setTag(i + 1);
    auto action = actions[i];
    b->setAction([this, action](ui::Control& sender) { (this->*action)(sender); });
    *buttons[i] = b;
  }
}

void QVSetsWindowController::buildGeneralSection(ui::View& page) {
  const double h = page.frame().height();
  addLabel(page, 1, below(h, 12, 10, 300, 20), kTop);
  ui::PopUpButton** boxes[] = {&videoTypeBox, &frameBox, &fpsBox, &audioExpBox};
  void (QVSetsWindowController::*actions[])(ui::PopUpButton&) = {
      &QVSetsWindowController::videoTypeChangeAction, &QVSetsWindowController::frameChangeAction,
      &QVSetsWindowController::fpsChangeAction, &QVSetsWindowController::audioExpChangeAction};
  for (int i = 0; i < 4; ++i) {
    const double o = 40 + i * 32;
    addLabel(page, 2 + i, below(h, 24, o + 3, 150, 20), kTop);
    ui::PopUpButton* p = addPopUp(page, below(h, 180, o, 220, 26), kTop);
    auto action = actions[i];
    p->setAction([this, action](ui::Control& sender) { (this->*action)(static_cast<ui::PopUpButton&>(sender)); });
    *boxes[i] = p;
  }
}

void QVSetsWindowController::buildMouseSection(ui::View& page) {
  const double h = page.frame().height();
  addLabel(page, 6, below(h, 12, kMouseOffset + 6, 300, 20), kTop);
  ui::Button** boxes[] = {&mouseShowBtn, &mouseHight, &mouseclickEffect, &showtimeBtn};
  for (int i = 0; i < 4; ++i) {
    ui::Button* b = addCheck(page, below(h, 24, kMouseOffset + 30 + i * 22, 380, 20), kTop);
    b->setAction([this](ui::Control& sender) { changemouseAction(sender); });
    *boxes[i] = b;
  }
}

void QVSetsWindowController::buildHotKeySection(ui::View& page) {
  const double h = page.frame().height();
  auto box = std::make_unique<ui::View>(below(h, 0, kHotKeysOffset, kPageWidth, 160));
  box->setAutoresizingMask(kTop);
  topsetContentView = page.addSubview(std::move(box));
  ui::View& v = *topsetContentView;
  const double bh = v.frame().height();
  addLabel(v, 1000002, below(bh, 12, 6, 150, 20));
  addLabel(v, 1000001, below(bh, 160, 8, 290, 18));
  const long labelTags[] = {1000003, 1000004, 1000007, 1000008};
  ui::Button** rows[] = {&startstopEventBtn, &resumepauseEventBtn, &onoffCaptrueEventBtn, &screenshotEventBtn};
  for (int k = 1; k <= 4; ++k) {
    const double o = 30 + (k - 1) * 30;
    addLabel(v, labelTags[k - 1], below(bh, 24, o + 4, 150, 20));
    QVButton* display = addButton(v, below(bh, 180, o, 150, 26));
    display->setTag(10 * k);
    QVButton* companion = addButton(v, below(bh, 336, o, 90, 26));
    companion->setTag(100 * k);
    for (QVButton* b : {display, companion}) {
      b->setBordered(false);
      b->setWantsLayer(true);
      b->layer()->setCornerRadius(5);
      b->layer()->setMasksToBounds(true);
      b->setAction([this](ui::Control& sender) { resetEventAction(sender); });
    }
    display->layer()->setBackgroundColor(ui::Color::rgb255(215, 214, 217));
    companion->layer()->setBackgroundColor(ui::Color::rgb255(49, 49, 61));
    companion->setTextColor(ui::Color::rgb255(215, 214, 217));
    *rows[k - 1] = display;
  }
  hotKeyMessageLabel = addLabel(v, 0, below(bh, 24, 148, 410, 14));
  hotKeyMessageLabel->setFont(ui::Font::systemFontOfSize(11));
  hotKeyMessageLabel->setTextColor(ui::Color::rgb255(240, 170, 90));
}

void QVSetsWindowController::buildWatermarkSection(ui::View& page) {
  const double h = page.frame().height();
  auto header = std::make_unique<ui::View>(below(h, 0, kWatermarkOffset, kPageWidth, 50));
  header->setAutoresizingMask(kTop);
  waterContentView = page.addSubview(std::move(header));
  ui::View& w = *waterContentView;
  addLabel(w, 100000, Rect(12, 26, 300, 20));
  addLabel(w, 100001, Rect(24, 3, 150, 20));
  ui::Button** kinds[] = {&textWatermarkBtn, &imageWatermarkBtn, &noneWatermarkBtn};
  for (int i = 0; i < 3; ++i) {
    ui::Button* b = addCheck(w, Rect(180 + i * 90, 3, 86, 20));
    b->setTag(i + 1);
    *kinds[i] = b;
  }

  // The text kind's panel: source, format, font and colour, opacity, shadow, placement.
  ownedTextPanel_ = std::make_unique<ui::View>(Rect(0, 0, kPageWidth, 222));
  ui::View& t = *ownedTextPanel_;
  t.setAutoresizingMask(kTop);
  const double th = t.frame().height();
  customTextwatermarkBtn = addCheck(t, below(th, 24, 6, 150, 22));
  watermarkText = addField(t, 0, below(th, 180, 6, 240, 22));
  watermarkText->setDelegate(this);
  timeWwatermarkBtn = addCheck(t, below(th, 24, 40, 150, 22));
  timeFramTypeBtn = addPopUp(t, below(th, 180, 38, 240, 26));
  addLabel(t, 1, below(th, 24, 76, 150, 20));
  fontTypeBtn = addButton(t, below(th, 180, 72, 90, 26));
  addLabel(t, 2, below(th, 282, 76, 60, 20));
  fontColorBtn = addButton(t, below(th, 344, 72, 76, 26));
  addLabel(t, 3, below(th, 24, 110, 150, 20));
  auto textSlider = std::make_unique<ui::Slider>(below(th, 180, 108, 170, 24));
  textWaterAlphaSlider = t.addSubview(std::move(textSlider));
  alphaValueTextField = addLabel(t, 0, below(th, 360, 108, 60, 24));
  waterShadowBtn = addCheck(t, below(th, 180, 142, 240, 22));
  preViewTextWaterBtn = addButton(t, below(th, 180, 176, 150, 28));

  // The image kind's panel: the file, opacity, placement.
  ownedImagePanel_ = std::make_unique<ui::View>(Rect(0, 0, kPageWidth, 94));
  ui::View& im = *ownedImagePanel_;
  im.setAutoresizingMask(kTop);
  const double ih = im.frame().height();
  addwaterImageBtn = addButton(im, below(ih, 24, 4, 140, 26));
  waterImagePathTextField = addLabel(im, 0, below(ih, 180, 4, 240, 26));
  addLabel(im, 1, below(ih, 24, 38, 150, 20));
  auto imageSlider = std::make_unique<ui::Slider>(below(ih, 180, 36, 170, 24));
  imageWaterAlphaSlider = im.addSubview(std::move(imageSlider));
  watermarkAlphaLabel = addLabel(im, 0, below(ih, 360, 36, 60, 24));
  preViewWaterBtn = addButton(im, below(ih, 180, 64, 150, 26));
}

void QVSetsWindowController::buildRecordAndCameraSections(ui::View& page) {
  // Both fit below the watermark header of the shortest page (68 points).
  addLabel(page, 7, Rect(12, 40, 160, 20));
  splitTimeBtn = addCheck(page, Rect(176, 40, 70, 22));
  addField(page, 1000, Rect(246, 40, 50, 22));
  addLabel(page, 9, Rect(298, 40, 20, 20));
  splitSizeBtn = addCheck(page, Rect(320, 40, 70, 22));
  addField(page, 2000, Rect(388, 40, 44, 22));
  addLabel(page, 11, Rect(434, 40, 24, 20));
  addLabel(page, 8, Rect(12, 8, 160, 20));
  captrueBtn = addCheck(page, Rect(176, 8, 270, 22));
  captrueBtn->setAction([this](ui::Control& sender) { captrueChangeAction(sender); });
  splitTimeBtn->setAction([this](ui::Control& sender) { splitTimeSaveAction(sender); });
  splitSizeBtn->setAction([this](ui::Control& sender) { splitSizeSaveAction(sender); });
}

}  // namespace dialogs
