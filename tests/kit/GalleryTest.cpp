// Renders the kit's widgets in each of their states into one picture, build/gallery/kit.png, to be looked at.
#include <gtest/gtest.h>

#include <QPainter>
#include <filesystem>

#include "UiTest.h"
#include "kit/CustomPopover.h"
#include "kit/HBButton.h"
#include "kit/LevelViews.h"
#include "kit/PWGraphicButton.h"
#include "kit/PWLabel.h"
#include "kit/QVButton.h"
#include "kit/QuorvelColor.h"
#include "kit/SmallWidgets.h"
#include "platform/ui/Box.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {

const Color kPanel = Color::rgb255(47, 55, 65);
const Color kBody = Color::rgb255(31, 31, 40);
const Color kCaption = Color::rgb255(232, 232, 232);

TextAttributes captionAttributes() {
  TextAttributes a;
  a.foregroundColor = kCaption;
  return a;
}

TextField* caption(View* parent, const std::string& text, Rect frame, double size = 11) {
  auto label = TextField::labelWithString(text);
  label->setFrame(frame);
  label->setTextColor(kCaption);
  label->setFont(Font::systemFontOfSize(size));
  return parent->addSubview(std::move(label));
}

// A row title on the left of a row of cells.
View* row(View* content, const std::string& title, double y, double height) {
  caption(content, title, Rect(12, y + height / 2 - 8, 130, 16), 12);
  auto r = std::make_unique<View>(Rect(150, y, 1050, height));
  return content->addSubview(std::move(r));
}

QVButton* sourceButton(View* parent, Rect frame, const std::string& title, const std::string& image,
                       EdgeInsets insets, bool hover) {
  Coder layout(frame);
  auto* b = parent->addSubview(std::make_unique<QVButton>(layout));
  b->setWantsLayer(true);
  b->layer()->setBackgroundColor(kPanel);
  b->layer()->setCornerRadius(10);
  b->layer()->setMasksToBounds(true);
  b->setBordered(false);
  b->canMouseCustomColor = true;
  b->setTextColor(Color::whiteColor());
  b->setTitle(title);
  b->setImage(Image::imageNamed(image));
  b->setImagePosition(CellImagePosition::ImageAbove);
  b->setImageEdgeInsets(insets);
  if (hover) {
    Event e;
    e.type = EventType::MouseEntered;
    b->mouseEntered(e);
  }
  return b;
}

QVButton* imageButton(View* parent, Rect frame, const std::string& image, const std::string& title = "",
                      std::optional<Color> textColor = std::nullopt) {
  auto* b = parent->addSubview(std::make_unique<QVButton>(frame));
  b->setBordered(false);
  b->setImage(Image::imageNamed(image));
  if (!title.empty()) {
    b->setTitle(title);
    b->setImagePosition(CellImagePosition::ImageLeft);
  }
  if (textColor) b->setTextColor(*textColor);
  return b;
}

}  // namespace

TEST(Gallery, KitWidgetsInTheirStates) {
  Window window(Rect(0, 0, 1220, 1000), WindowStyleMask::Titled);
  window.setBackgroundColor(kBody);
  View* content = window.contentView();
  content->setWantsLayer(true);
  content->layer()->setBackgroundColor(kBody);
  window.orderFront();

  // QVButton: the record-source buttons, resting and with the gradient hover fill.
  View* r1 = row(content, "QVButton", 740, 110);
  const char* names[] = {"btnMainRec_Screen_Normal", "btnMainRec_Program_Normal", "btnMainRec_Camera_Normal",
                         "btnMainRec_Audio_Normal"};
  const char* titles[] = {"Full Screen", "Custom Area", "Camera", "Audio Only"};
  for (int i = 0; i < 4; ++i) {
    const EdgeInsets insets = i < 2 ? EdgeInsets{10, 0, 10, 0} : EdgeInsets{7, 5, 20, 20};
    sourceButton(r1, Rect(i * 240, 10, 110, 90), titles[i], names[i], insets, false);
    sourceButton(r1, Rect(i * 240 + 120, 10, 110, 90), titles[i], names[i], insets, true);
  }
  caption(r1, "rest | hover (gradient)", Rect(960, 40, 90, 30), 10);

  // QVButton: record control and tools, normal and "_On" images, and the two flat fills.
  View* r2 = row(content, "QVButton images", 660, 70);
  double x = 0;
  for (const char* img : {"btnStartRecrord_Normal", "btnStartRecrord_On", "btnStopRecord_Normal", "btnStopRecord_On",
                          "btnPauseRecord_Normal", "btnPauseRecord_On", "btnContinueRecord_Normal",
                          "btnContinueRecord_On"}) {
    imageButton(r2, Rect(x, 12, 46, 46), img);
    x += 54;
  }
  x += 10;
  const Color muted = Color::rgb255(151, 160, 168);
  for (auto [n, on] : {std::pair{"btnTiming", false}, {"btnTiming", true}, {"btnSplitFile", false},
                       {"btnSplitFile", true}, {"btnFileList", false}, {"btnDrawPad", true}}) {
    imageButton(r2, Rect(x, 20, 62, 30), std::string(n) + (on ? "_On" : "_Normal"), on ? "Tool" : "Tool",
                on ? Color::cyanColor() : muted);
    x += 66;
  }
  {
    Coder layout(Rect(x + 6, 18, 70, 34));
    auto* flat = r2->addSubview(std::make_unique<QVButton>(layout));
    flat->setBordered(false);
    flat->canMouseCustomColor = true;
    flat->setTitle("dark");
    flat->setTextColor(Color::whiteColor());
    auto* on = r2->addSubview(std::make_unique<QVButton>(Rect(x + 82, 18, 70, 34)));
    on->setBordered(false);
    on->setButtonType(ButtonType::PushOnPushOff);
    on->isMouseColor = true;
    on->setState(ControlStateValueOn);
    on->setTitle("on");
    on->setTextColor(Color::whiteColor());
    auto* grey = r2->addSubview(std::make_unique<QVButton>(Rect(x + 158, 18, 70, 34)));
    grey->setBordered(false);
    grey->setTitle("no colour");
  }

  // HBButton: resting, and hovered with its explanation label above.
  View* r3 = row(content, "HBButton", 580, 70);
  for (int i = 0; i < 2; ++i) {
    auto* hb = r3->addSubview(std::make_unique<HBButton>(Rect(i * 140, 10, 34, 34)));
    hb->defaultImage = Image::imageNamed("btnDrawPad_Normal");
    hb->selectedImage = Image::imageNamed("btnDrawPad_On");
    hb->explainString = "Text tool";
    hb->updateImage();
  }
  HBButton* hovered = dynamic_cast<HBButton*>(r3->subviews()[1]);
  auto* dim = r3->addSubview(std::make_unique<HBButton>(Rect(280, 10, 34, 34)));
  dim->setImage(Image::imageNamed("icon_image"));
  dim->setCustomEnabel(false);
  caption(r3, "rest | hover + label | customEnabel NO", Rect(330, 18, 260, 16), 10);

  // PWLabel and RDTextField.
  View* r4 = row(content, "PWLabel, RDText", 500, 70);
  for (int i = 0; i < 2; ++i) {
    auto* l = r4->addSubview(std::make_unique<PWLabel>(Rect(i * 170, 14, 150, 40)));
    l->setStringValue(i == 0 ? "centred in 40 pt" : "editable");
    l->setTextColor(Color::whiteColor());
    l->setAlignment(TextAlignment::Center);
    l->setWantsLayer(true);
    l->layer()->setBackgroundColor(Color::rgb255(49, 49, 61));
    l->setEditable(i == 1);
  }
  auto* rd = r4->addSubview(std::make_unique<RDTextField>(Rect(360, 18, 150, 28)));
  rd->setStringValue("RDTextField");
  rd->setTextColor(Color::whiteColor());
  auto* rd2 = r4->addSubview(std::make_unique<RDTextField>(Rect(530, 18, 150, 28)));
  rd2->setStringValue("border colour");
  rd2->setTextColor(Color::whiteColor());
  rd2->borderColor = Quorvel::quorvelBrandingColor();

  // PWGraphicButton in states 0-3 and disabled.
  View* r5 = row(content, "PWGraphicButton", 420, 70);
  const char* stateNames[] = {"normal", "hover", "highlight", "selected", "disabled"};
  for (int s = 0; s < 5; ++s) {
    auto* g = r5->addSubview(std::make_unique<PWGraphicButton>(Rect(s * 150, 14, 136, 40)));
    g->setNormalImage(Image::imageNamed("btnDrawPad_Normal"));
    g->setTitleString(stateNames[s]);
    g->setNormalBackgroundColor(kPanel);
    g->setNormalCornerRadius(6);
    g->setHoverBackgroundColor(Color::rgb255(56, 116, 175));
    g->setHighlightBackgroundColor(Color::rgb255(23, 52, 216));
    g->setSelectedBackgroundColor(Color::rgb255(23, 52, 216));
    g->setSelectedImage(Image::imageNamed("btnDrawPad_On"));
    g->setSelectedColor(Color::cyanColor());
    g->setSelectedBorderWidth(1.5);
    g->setSelectedBorderColor(Color::cyanColor());
    if (s < 4)
      g->setButtonState(static_cast<uint64_t>(s));
    else
      g->setViewEnable(false);
  }

  // Level bars and the sound wave.
  View* r6 = row(content, "Level views", 300, 100);
  float levels[] = {0, 0.25f, 0.5f, 0.8f, 1.3f};
  for (int i = 0; i < 5; ++i) {
    auto* bar = r6->addSubview(std::make_unique<NSVertProgressView>(Rect(i * 22, 10, 6, 80)));
    bar->setTrackColor(Color::cyanColor());
    bar->setProgress(levels[i]);
  }
  for (int recording = 0; recording < 2; ++recording) {
    auto* bg = r6->addSubview(std::make_unique<View>(Rect(130 + recording * 320, 16, 300, 68)));
    bg->setWantsLayer(true);
    bg->layer()->setBackgroundColor(kPanel);
    bg->layer()->setCornerRadius(10);
    bg->layer()->setMasksToBounds(true);
    auto* wave = bg->addSubview(std::make_unique<VLVoiceWaveView>(bg->bounds()));
    wave->layer()->setCornerRadius(10);
    auto& cols = wave->pointArray();
    for (size_t i = 0; i < cols.size(); ++i) {
      cols[i].point_y = static_cast<float>(std::max(0.5, 30 * std::fabs(std::sin(i / 9.0)) * std::exp(-std::pow((i - 150.0) / 90.0, 2))));
      cols[i].isRecording = recording == 1;
    }
  }
  caption(r6, "0 .25 .5 .8 1.3 | idle wave | recording wave", Rect(770, 40, 270, 16), 10);

  // Popover frame, colour palette, table rows, status-bar look.
  View* r7 = row(content, "Colours, rows", 190, 100);
  {
    auto frame = r7->addSubview(std::make_unique<View>(Rect(0, 10, 160, 80)));
    frame->setWantsLayer(true);
    frame->layer()->setBackgroundColor(CustomPopover::frameColor());
    frame->layer()->setCornerRadius(6);
    caption(frame, "popover frame", Rect(30, 30, 110, 16), 11);
    double sx = 180;
    for (const Color& c : {Quorvel::quorvelBrandingColor(), Quorvel::quorvelColorWithHex(0xC853, 1), Quorvel::quorvelGreenColor(),
                           Quorvel::quorvelGray60Color(), Quorvel::quorvelRedColor(), Quorvel::quorvelOrangeColor(),
                           Quorvel::quorvelDarkBlueColor()}) {
      auto* sw = r7->addSubview(std::make_unique<View>(Rect(sx, 30, 40, 40)));
      sw->setWantsLayer(true);
      sw->layer()->setBackgroundColor(c);
      sw->layer()->setCornerRadius(4);
      sx += 46;
    }
    auto* tex = r7->addSubview(std::make_unique<View>(Rect(sx, 30, 40, 40)));
    tex->setWantsLayer(true);
    (void)tex;
    for (int i = 0; i < 3; ++i) {
      auto* rowView = r7->addSubview(std::make_unique<MyTableRowView>(Rect(560, 66 - i * 28, 300, 28)));
      rowView->row = i;
      rowView->setSelected(i == 2);
      caption(rowView, i == 2 ? "selected row" : "row " + std::to_string(i), Rect(10, 6, 200, 16), 11);
    }
  }

  // A shown popover and the alert window are windows of their own: drawn into the picture below.
  View* r0 = row(content, "Popover, alert, bar", 870, 120);
  auto* anchor = r0->addSubview(std::make_unique<View>(Rect(0, 100, 10, 10)));
  auto popController = std::make_unique<PopViewController>();
  popController->preferredContentSize = Size{200, 90};
  PopViewController* pvc = popController.get();
  CustomPopover popover(std::move(popController));
  caption(pvc->view(), "CustomPopover", Rect(50, 38, 120, 16), 12);
  AlertWindowController alert;
  alert.window()->setFrameOrigin(Point{0, 0});
  auto* bar = r0->addSubview(std::make_unique<CustomStatusBarView>(Rect(600, 40, 260, 26)));
  bar->setWantsLayer(true);
  bar->layer()->setBackgroundColor(kPanel);
  bar->layer()->setCornerRadius(4);
  const char* barImages[] = {"btnPauseRecord_Normal", "btnStopRecord_Normal"};
  for (int i = 0; i < 2; ++i) {
    auto* b = bar->addSubview(std::make_unique<NSPointingHandButton>(Rect(4 + i * 26, 2, 22, 22)));
    b->setBordered(false);
    b->setImage(Image::imageNamed(barImages[i]));
    b->setImageScaling(ImageScaling::ProportionallyUpOrDown);
    b->setTag((i + 1) * 10);
  }
  caption(bar, "00:01:05", Rect(60, 5, 80, 16), 12)->setTag(30);
  auto* menu = bar->addSubview(std::make_unique<Button>(Rect(200, 2, 54, 22)));
  menu->setTitle("Menu");
  menu->setTag(40);

  // Other controls of the layer on the dark look the windows use.
  View* r8 = row(content, "ui controls", 20, 150);
  {
    auto* pop = r8->addSubview(std::make_unique<PopUpButton>(Rect(0, 110, 170, 26)));
    pop->addItemsWithTitles({"", "Original Quality", "HD", "SD"});
    pop->selectItemAtIndex(1);
    pop->setBordered(false);
    pop->setContentTintColor(Color::whiteColor());
    pop->setWantsLayer(true);
    pop->layer()->setBackgroundColor(kPanel);
    pop->layer()->setCornerRadius(5);
    auto* pop2 = r8->addSubview(std::make_unique<PopUpButton>(Rect(190, 110, 150, 26)));
    pop2->addItemsWithTitles({"One", "Two"});
    auto* push = r8->addSubview(std::make_unique<Button>(Rect(360, 110, 90, 28)));
    push->setTitle("Push");
    auto* pressed = r8->addSubview(std::make_unique<Button>(Rect(460, 110, 90, 28)));
    pressed->setTitle("Pressed");
    pressed->highlight(true);
    auto* check = r8->addSubview(std::make_unique<Button>(Rect(570, 112, 100, 22)));
    check->setButtonType(ButtonType::Switch);
    check->setTitle("Check");
    check->setState(ControlStateValueOn);
    check->setAttributedTitle(AttributedString("Check", captionAttributes()));
    auto* radio = r8->addSubview(std::make_unique<Button>(Rect(680, 112, 100, 22)));
    radio->setButtonType(ButtonType::Radio);
    radio->setState(ControlStateValueOn);
    radio->setAttributedTitle(AttributedString("Radio", captionAttributes()));
    auto* field = r8->addSubview(TextField::textFieldWithString("20"));
    field->setFrame(Rect(800, 110, 60, 24));
    auto* stepper = r8->addSubview(std::make_unique<Stepper>(Rect(862, 108, 19, 28)));
    (void)stepper;
    auto* slider = r8->addSubview(std::make_unique<Slider>(Rect(0, 60, 200, 24)));
    slider->setDoubleValue(0.35);
    auto* ticks = r8->addSubview(std::make_unique<Slider>(Rect(220, 60, 200, 24)));
    ticks->setNumberOfTickMarks(5);
    ticks->setDoubleValue(0.75);
    auto* well = r8->addSubview(std::make_unique<ColorWell>(Rect(440, 58, 44, 28)));
    well->setColor(Color::rgb255(255, 59, 48));
    auto* bar = r8->addSubview(std::make_unique<ProgressIndicator>(Rect(500, 64, 160, 16)));
    bar->setIndeterminate(false);
    bar->setDoubleValue(60);
    auto* spin = r8->addSubview(std::make_unique<ProgressIndicator>(Rect(680, 56, 32, 32)));
    spin->setStyle(ProgressIndicatorStyle::Spinning);
    spin->setAnimationPhase(3);
    auto* box = r8->addSubview(std::make_unique<Box>(Rect(730, 10, 160, 80)));
    box->setBoxType(BoxType::Custom);
    box->setFillColor(kPanel);
    box->setBorderColor(Color::rgb255(136, 136, 136));
    box->setBorderWidth(0.5);
    box->setCornerRadius(5);
    caption(box->contentView(), "Box (custom)", Rect(10, 25, 130, 16), 11);
    auto* image = r8->addSubview(std::make_unique<ImageView>(Rect(910, 20, 60, 60)));
    image->setImage(Image::imageNamed("btnMainRec_Camera_Normal"));
    image->setImageScaling(ImageScaling::ProportionallyUpOrDown);
    double ix = 0;
    for (const char* n : {"btnCombobox_Normal", "分辨率", "zhenlv", "icon_image", "icon_18", "btnMainRec_NoCamera_Normal",
                          "btnNotRecordAudio_Normal"}) {
      auto* iv = r8->addSubview(std::make_unique<ImageView>(Rect(ix, 10, 32, 32)));
      iv->setImage(Image::imageNamed(n));
      iv->setImageScaling(ImageScaling::ProportionallyUpOrDown);
      ix += 40;
    }
  }

  // The pointer rests on the second tool button of the key window.
  window.makeKeyAndOrderFront();
  uitest::drain(20);
  uitest::hover(*hovered, Point{17, 17});
  EXPECT_NE(hovered->warningLabel()->superview(), nullptr);
  QImage img = uitest::render(window);
  // Shown last: the popover takes the key status, and the hover with it.
  popover.showRelativeToRect(anchor->bounds(), anchor, RectEdge::MaxX);
  uitest::drain();
  {
    QPainter p(&img);
    p.drawImage(QPoint(170, 1000 - 990), uitest::render(*popover.window()));
    p.drawImage(QPoint(400, 1000 - 990 + 0), uitest::render(*alert.window()).scaled(QSize(180, 79), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  EXPECT_EQ(bar->pauseOrReuseBtn()->tag(), 10);
  const std::string path = uitest::savePng(img, "gallery/kit.png");
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(img.size(), QSize(1220, 1000));
}
