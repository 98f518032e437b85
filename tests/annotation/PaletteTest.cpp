// The drawing palette offscreen: its toggle, what each tool does to the canvases and the float panel, the
// whiteboard hand-over, closing, the width and colour pop-ups, the font and colour panels and the stored
// width, colour and font. Pictures of the palette, a canvas with every tool and the whiteboard go to
// build/screens/.
#include <gtest/gtest.h>

#include <QPainter>

#include "UiTest.h"
#include "annotation/DrawSettingsWindowController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/FontPanel.h"
#include "state/AppDelegate.h"
#include "state/LanguageManager.h"

using Palette = DrawSettingsWindowController;

namespace {

// Equal colours, within the 16 bits a channel keeps in the colour list.
bool sameColor(const ui::OptionalColor& a, const ui::Color& b) {
  return a && std::abs(a->redComponent() - b.redComponent()) < 1e-4 &&
         std::abs(a->greenComponent() - b.greenComponent()) < 1e-4 &&
         std::abs(a->blueComponent() - b.blueComponent()) < 1e-4 && a->alphaComponent() == b.alphaComponent();
}

foundation::UserDefaults& store() { return foundation::UserDefaults::standard(); }

void setLanguage(int index) {
  store().setInteger(index, "AppLanguage");
  LanguageManager::setLanguage();
  foundation::NotificationCenter::defaultCenter().postNotification("ChangeLanguageNotification");
}

class PaletteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    uitest::ensureApplication();
    Palette::install();
  }
  void SetUp() override {
    for (const char* k : {"Linewidth", "LineColor", "DrawTextFontName", "DrawTextFontSize"}) store().removeObjectForKey(k);
    app = AppDelegate::sharedInstance();
  }
  void TearDown() override {
    if (app->drawWindow) toggle();
    if (ui::ColorPanel::sharedColorPanelExists()) ui::ColorPanel::sharedColorPanel().close();
    if (ui::FontPanel::sharedFontPanelExists()) ui::FontPanel::sharedFontPanel().close();
    uitest::drain();
  }
  void toggle() {
    app->showDoodleToolAction(nullptr);
    uitest::drain();
  }
  Palette& open() {
    if (!app->drawWindow) toggle();
    return *app->drawWindow;
  }
  static void press(HBButton* b) {
    if (b->mouseDownBlock)
      b->mouseDownBlock(*b, ui::Event{});
    else
      b->performClick();
    uitest::drain();
  }
  static std::string imageOf(const HBButton* b) { return b->image().name(); }

  AppDelegate* app = nullptr;
};

}  // namespace

TEST_F(PaletteTest, ToggleOpensAFreshPaletteAndClosesIt) {
  Palette& p = open();
  ASSERT_TRUE(p.panelWindow && p.drawView);
  EXPECT_EQ(app->linecolors.size(), 14u);
  EXPECT_EQ(p.selectToolIndex(), Palette::kCursorIndex);
  EXPECT_TRUE(p.panelWindow->ignoresMouseEvents()) << "clicks go through with the cursor tool";
  EXPECT_FALSE(p.panelWindow->isKeyWindow());
  EXPECT_EQ(p.panelWindow->level(), ui::WindowLevel::Shielding);
  EXPECT_EQ(p.window()->level(), ui::WindowLevel::Shielding + 2);
  DrawTouchPointView* canvas = p.screenCanvas();
  EXPECT_EQ(canvas->lineWidth, 2);
  EXPECT_EQ(canvas->lineColor, ui::Color::redColor());
  EXPECT_EQ(canvas->font->pointSize(), 20);
  EXPECT_DOUBLE_EQ(store().doubleForKey("Linewidth"), 2);
  // Centred on the screen, 50 above its bottom edge.
  const ui::Rect screen = p.panelWindow->frame();
  EXPECT_DOUBLE_EQ(p.window()->frame().minX(), screen.minX() + (screen.width() - Palette::kWindowWidth) / 2);
  EXPECT_DOUBLE_EQ(p.window()->frame().minY(), screen.minY() + 50);

  canvas->actionStroks.push_back(DrawItem{std::make_shared<DWStroke>(), nullptr});
  ui::Weak<Palette> first(&p);
  toggle();
  EXPECT_FALSE(app->drawWindow);
  EXPECT_FALSE(first) << "the closed palette is gone once the loop has turned";
  Palette& again = open();
  EXPECT_EQ(again.selectToolIndex(), Palette::kCursorIndex);
  EXPECT_TRUE(again.screenCanvas()->actionStroks.empty());
}

TEST_F(PaletteTest, StoredPenStartsTheNextOpening) {
  store().setDouble(1, "Linewidth");
  store().setObject(foundation::PlistValue(foundation::PlistDict{{"r", 0.2}, {"g", 0.4}, {"b", 0.6}, {"a", 0.2}}),
                    "LineColor");
  store().setString("NoSuchFontFamily", "DrawTextFontName");
  store().setFloat(31, "DrawTextFontSize");
  Palette& p = open();
  DrawTouchPointView* canvas = p.screenCanvas();
  EXPECT_EQ(canvas->lineWidth, 2) << "a stored width below 2 gives 2";
  ASSERT_TRUE(canvas->lineColor);
  EXPECT_NEAR(canvas->lineColor->greenComponent(), 0.4, 1e-6);
  EXPECT_EQ(canvas->lineColor->alphaComponent(), 1) << "the stored opacity is not read";
  EXPECT_TRUE(canvas->font->isSystemFont()) << "a missing font gives the system font";
  EXPECT_EQ(canvas->font->pointSize(), 31);
}

TEST_F(PaletteTest, EachToolSetsTheCanvasesAndTheMouseRule) {
  Palette& p = open();
  struct Case {
    HBButton* Palette::*button;
    bool ignoresMouse, panelKey;
    int64_t tool;
    bool canDraw, erasing;
  } cases[] = {
      {&Palette::pencilBtn, false, false, DoodleTypePen, true, false},
      {&Palette::textBtn, false, true, DoodleTypeText, false, false},
      {&Palette::rectBtn, false, false, DoodleTypeRect, true, false},
      {&Palette::rondBtn, false, false, DoodleTypeEllipse, true, false},
      {&Palette::arrowBtn, false, false, DoodleTypeArrow, true, false},
      {&Palette::beelineBtn, false, false, DoodleTypeLine, true, false},
      {&Palette::eraseBtn, false, false, DoodleTypePen, true, true},
      {&Palette::cursorBtn, true, false, DoodleTypePen, true, true},  // the cursor keeps the tool
  };
  for (const Case& c : cases) {
    HBButton* b = p.*c.button;
    SCOPED_TRACE(b->index);
    press(b);
    DrawTouchPointView* canvas = p.screenCanvas();
    EXPECT_EQ(p.selectToolIndex(), b->index);
    EXPECT_EQ(p.panelWindow->ignoresMouseEvents(), c.ignoresMouse);
    EXPECT_EQ(p.panelWindow->isKeyWindow(), c.panelKey);
    EXPECT_EQ(canvas->doodleType(), c.tool);
    EXPECT_EQ(canvas->canDrawLine(), c.canDraw);
    EXPECT_EQ(canvas->isEarse(), c.erasing);
    EXPECT_NE(imageOf(b).find("选中"), std::string::npos);
    EXPECT_EQ(p.lineWidthBtn->explainString,
              LanguageManager::localizedStringForKey(b == p.textBtn ? "fontBtn.toolTip" : "lineWidthBtn.toolTip"));
  }
  // Width, colour, undo and clear select nothing: the rectangle stays the one shown selected.
  press(p.rectBtn);
  for (HBButton* b : {p.undoBtn, p.clearBtn}) press(b);
  press(p.lineWidthBtn);
  press(p.colorBtn);
  for (int64_t i = Palette::kCursorIndex; i <= Palette::kClearIndex; ++i)
    EXPECT_EQ(imageOf(p.button(i)).find("选中") != std::string::npos, i == Palette::kRectIndex) << i;
}

TEST_F(PaletteTest, WhiteboardTakesTheDrawingAndGivesItBack) {
  Palette& p = open();
  press(p.whiteBtn);  // with the cursor tool: the pencil becomes the tool
  ASSERT_TRUE(p.drawWindow);
  EXPECT_TRUE(p.isShowWhite());
  EXPECT_EQ(p.selectToolIndex(), Palette::kPencilIndex);
  EXPECT_EQ(p.panelWindow->alphaValue(), 0);
  EXPECT_TRUE(p.panelWindow->ignoresMouseEvents());
  ui::Window* board = p.drawWindow->window();
  EXPECT_TRUE(board->isVisible());
  EXPECT_EQ(board->level(), ui::WindowLevel::Shielding + 1);
  EXPECT_EQ(board->frame(), p.panelWindow->frame()) << "the whiteboard covers the screen";
  DrawTouchPointView* white = p.whiteCanvas();
  EXPECT_EQ(white->doodleType(), DoodleTypePen);
  EXPECT_EQ(white->lineWidth, p.screenCanvas()->lineWidth);

  // An empty open text box goes when the whiteboard is left; one with text stays.
  press(p.textBtn);
  white->addText({100, 100});
  press(p.whiteBtn);
  EXPECT_TRUE(white->actionStroks.empty());
  EXPECT_FALSE(board->isVisible());
  EXPECT_EQ(p.panelWindow->alphaValue(), 1);
  EXPECT_FALSE(p.panelWindow->ignoresMouseEvents());

  // Closed by its own button with the eraser chosen: the screen canvas erases, as the palette shows.
  press(p.whiteBtn);
  press(p.eraseBtn);
  board->performClose();
  uitest::drain();
  EXPECT_FALSE(p.isShowWhite());
  EXPECT_FALSE(board->isVisible());
  EXPECT_TRUE(p.screenCanvas()->isEarse());
  EXPECT_EQ(p.screenCanvas()->doodleType(), DoodleTypePen);
  EXPECT_FALSE(p.panelWindow->ignoresMouseEvents());
  // Undo and clear act on the whiteboard in whiteboard mode, on the screen otherwise.
  press(p.whiteBtn);
  press(p.pencilBtn);
  white->actionStroks.push_back(DrawItem{std::make_shared<DWStroke>(), nullptr});
  p.screenCanvas()->actionStroks.push_back(DrawItem{std::make_shared<DWStroke>(), nullptr});
  press(p.undoBtn);
  EXPECT_TRUE(white->actionStroks.empty());
  EXPECT_EQ(p.screenCanvas()->actionStroks.size(), 1u);
}

TEST_F(PaletteTest, CloseButtonEndsThePaletteAfterItsOwnHandler) {
  Palette& p = open();
  press(p.whiteBtn);
  ui::Window* board = p.drawWindow->window();
  ui::Weak<Palette> weak(&p);
  p.window()->performClose();
  EXPECT_FALSE(app->drawWindow) << "the next toggle opens a new palette";
  EXPECT_TRUE(weak) << "still alive in its own handler";
  EXPECT_FALSE(board->isVisible()) << "the whiteboard goes with the palette";
  uitest::drain();
  EXPECT_FALSE(weak);
  toggle();
  EXPECT_TRUE(app->drawWindow);
}

TEST_F(PaletteTest, PanelsLetGoOfAClosedPalette) {
  Palette& p = open();
  press(p.textBtn);
  press(p.lineWidthBtn);  // with the text tool: the font and colour panels, no pop-up
  EXPECT_FALSE(p.linePopover());
  ASSERT_TRUE(ui::FontPanel::sharedFontPanel().isVisible());
  EXPECT_EQ(ui::FontPanel::sharedFontPanel().level(), ui::WindowLevel::Shielding + 4);
  EXPECT_EQ(ui::ColorPanel::sharedColorPanel().level(), ui::WindowLevel::Shielding + 3);
  EXPECT_EQ(ui::ColorPanel::sharedColorPanel().mode(), ui::ColorPanelMode::Crayon);
  EXPECT_EQ(p.font->pointSize(), 20);

  ui::ColorPanel::sharedColorPanel().userPickedColor(ui::Color(0.25, 0.5, 0.75));
  EXPECT_NEAR(p.screenCanvas()->lineColor->blueComponent(), 0.75, 1e-6);
  const auto stored = store().dictionaryForKey("LineColor");
  EXPECT_NEAR(stored.at("b").toDouble(), 0.75, 1e-6);
  ui::FontManager::sharedFontManager().userChoseSize(36);
  EXPECT_EQ(p.screenCanvas()->font->pointSize(), 36);
  EXPECT_FLOAT_EQ(store().floatForKey("DrawTextFontSize"), 36);
  EXPECT_FALSE(store().stringForKey("DrawTextFontName").empty());

  toggle();  // closed: the panels close and their picks reach nobody
  EXPECT_FALSE(ui::FontPanel::sharedFontPanel().isVisible());
  EXPECT_FALSE(ui::ColorPanel::sharedColorPanel().isVisible());
  ui::ColorPanel::sharedColorPanel().userPickedColor(ui::Color(1, 1, 0));
  ui::FontManager::sharedFontManager().userChoseSize(12);
  EXPECT_NEAR(store().dictionaryForKey("LineColor").at("b").toDouble(), 0.75, 1e-6);
  Palette& next = open();
  EXPECT_EQ(next.screenCanvas()->font->pointSize(), 36) << "the stored font starts the next opening";
}

TEST_F(PaletteTest, WidthAndColourPopUps) {
  Palette& p = open();
  press(p.lineWidthBtn);  // with the cursor tool: the pencil, then the pop-up
  EXPECT_EQ(p.selectToolIndex(), Palette::kPencilIndex);
  ASSERT_TRUE(p.linePopover());
  press(p.lineWidthBtn);
  EXPECT_FALSE(p.linePopover()) << "a second click closes it";
  press(p.lineWidthBtn);
  press(p.colorBtn);
  EXPECT_FALSE(p.linePopover());
  ASSERT_TRUE(p.colorPopover());
  const auto& swatches = p.colorPopover()->contentViewController()->view()->subviews();
  ASSERT_EQ(swatches.size(), 14u);
  EXPECT_EQ(swatches[3]->frame(), ui::Rect(105, 30, 20, 20));
  EXPECT_EQ(swatches[13]->frame(), ui::Rect(195, 5, 20, 20));
  EXPECT_EQ(dynamic_cast<QVButton*>(swatches[13])->title(), "...");
  uitest::savePng(uitest::render(*p.colorPopover()->window()), "screens/palette-colorpopup-en.png");
  uitest::click(*swatches[3]);
  uitest::drain();
  EXPECT_FALSE(p.colorPopover());
  EXPECT_TRUE(sameColor(p.drawView->lineColor, ui::Color::rgb255(68, 68, 68)));
  EXPECT_TRUE(sameColor(p.screenCanvas()->lineColor, ui::Color::rgb255(68, 68, 68)));
  const auto stored = store().dictionaryForKey("LineColor");
  for (const char* k : {"r", "g", "b"}) EXPECT_NEAR(stored.at(k).toDouble(), 68 / 255.0, 1e-4);
  EXPECT_EQ(stored.at("a").toDouble(), 1);

  press(p.whiteBtn);  // the whiteboard exists from now on and takes the width too
  press(p.lineWidthBtn);
  ASSERT_TRUE(p.linePopover());
  uitest::savePng(uitest::render(*p.linePopover()->window()), "screens/palette-widthpopup-en.png");
  const auto& rows = p.linePopover()->contentViewController()->view()->subviews();
  ASSERT_EQ(rows.size(), 3u);
  uitest::click(*rows[1]);
  uitest::drain();
  EXPECT_FALSE(p.linePopover());
  EXPECT_EQ(p.drawView->lineWidth, 5);
  EXPECT_EQ(p.screenCanvas()->lineWidth, 5);
  EXPECT_EQ(p.whiteHost()->lineWidth, 5);
  EXPECT_EQ(p.whiteCanvas()->lineWidth, 5);
  EXPECT_DOUBLE_EQ(store().doubleForKey("Linewidth"), 5);

  // The "..." swatch without the text tool: only the colour panel; the colour stays.
  press(p.colorBtn);
  uitest::click(*p.colorPopover()->contentViewController()->view()->subviews()[13]);
  uitest::drain();
  EXPECT_TRUE(ui::ColorPanel::sharedColorPanel().isVisible());
  EXPECT_FALSE(ui::FontPanel::sharedFontPanelExists() && ui::FontPanel::sharedFontPanel().isVisible());
  EXPECT_TRUE(sameColor(p.screenCanvas()->lineColor, ui::Color::rgb255(68, 68, 68)));
  toggle();
  EXPECT_EQ(open().screenCanvas()->lineWidth, 5) << "the next opening starts with the stored width";
}

TEST_F(PaletteTest, PicturesOfThePaletteCanvasAndWhiteboard) {
  for (int lang : {0, 1}) {
    setLanguage(lang);
    const std::string suffix = lang == 0 ? "-en.png" : "-zh-Hans.png";
    Palette& p = open();
    const std::pair<HBButton* Palette::*, const char*> tools[] = {
        {&Palette::cursorBtn, "cursor"}, {&Palette::pencilBtn, "pencil"}, {&Palette::textBtn, "text"},
        {&Palette::rectBtn, "rect"},     {&Palette::rondBtn, "ellipse"},  {&Palette::arrowBtn, "arrow"},
        {&Palette::beelineBtn, "line"},  {&Palette::eraseBtn, "eraser"}};
    for (const auto& [button, name] : tools) {
      press(p.*button);
      uitest::savePng(uitest::render(*p.window()), std::string("screens/palette-") + name + suffix);
    }
    // The explanation above a hovered tool, in this language.
    p.window()->makeKeyAndOrderFront();
    uitest::drain();
    uitest::hover(*p.arrowBtn, {10, 10});
    uitest::drain(50);
    uitest::savePng(uitest::render(*p.window()), std::string("screens/palette-hover") + suffix);
    EXPECT_EQ(p.arrowBtn->explainString, LanguageManager::localizedStringForKey("arrowBtn.toolTip"));

    press(p.lineWidthBtn);
    if (p.linePopover()) uitest::savePng(uitest::render(*p.linePopover()->window()), "screens/palette-widthpopup" + suffix);
    press(p.colorBtn);
    if (p.colorPopover()) uitest::savePng(uitest::render(*p.colorPopover()->window()), "screens/palette-colorpopup" + suffix);
    press(p.colorBtn);

    // One stroke of every tool on the screen canvas, over a dark backdrop so that the picture shows them.
    DrawTouchPointView* canvas = p.screenCanvas();
    auto add = [&](int64_t type, ui::Point a, ui::Point b, ui::Color c) {
      auto s = std::make_shared<DWStroke>();
      s->doodleType = type;
      s->beganPoint = a;
      s->endPoint = b;
      s->strokeWidth = 5;
      s->filletWidth = 5;
      s->lineColor = c;
      s->path.moveTo(a.x, a.y);
      s->path.cubicTo(a.x + 60, a.y + 80, b.x - 60, b.y - 80, b.x, b.y);
      canvas->actionStroks.push_back(DrawItem{s, nullptr});
    };
    add(DoodleTypeRect, {40, 300}, {220, 420}, ui::Color::rgb255(236, 92, 86));
    add(DoodleTypeEllipse, {260, 300}, {440, 420}, ui::Color::rgb255(234, 168, 68));
    add(DoodleTypeArrow, {480, 320}, {700, 420}, ui::Color::rgb255(66, 156, 239));
    add(DoodleTypeLine, {40, 120}, {220, 260}, ui::Color::rgb255(124, 223, 195));
    add(DoodleTypePen, {260, 120}, {440, 260}, ui::Color::rgb255(194, 230, 145));
    press(p.textBtn);
    canvas->addText({500, 220});
    canvas->actionStroks.back().textBox->setStringValue(lang == 0 ? "Text" : "文字");
    press(p.eraseBtn);
    auto erase = std::make_shared<DWStroke>();
    erase->doodleType = DoodleTypePen;
    erase->strokeWidth = 20;
    erase->lineColor = ui::Color::clearColor();
    erase->blendMode = kBlendModeDestinationIn;
    erase->path.moveTo(330, 280);
    erase->path.lineTo(380, 440);
    canvas->actionStroks.push_back(DrawItem{erase, nullptr});
    press(p.cursorBtn);
    canvas->setNeedsDisplay();
    QImage drawn = uitest::render(*p.panelWindow);
    QImage picture(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(60, 70, 80));
    {
      QPainter painter(&picture);
      painter.drawImage(0, 0, drawn);
    }
    uitest::savePng(picture, "screens/canvas-everytool" + suffix);

    press(p.whiteBtn);
    add(DoodleTypeEllipse, {100, 100}, {300, 250}, ui::Color::rgb255(66, 156, 239));
    DrawTouchPointView* white = p.whiteCanvas();
    for (const DrawItem& item : canvas->actionStroks)
      if (item.stroke) white->actionStroks.push_back(item);
    white->setNeedsDisplay();
    uitest::savePng(uitest::render(*p.drawWindow->window()), "screens/whiteboard" + suffix);
    toggle();
  }
  setLanguage(0);
}
