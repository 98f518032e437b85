// The drawing canvas: strokes from presses and drags, text boxes, undo, redo, erase and clear, the pen the
// eraser gives back, and the drawn region that shapes a see-through panel.
#include <gtest/gtest.h>

#include "UiTest.h"
#include "annotation/DrawView.h"
#include "platform/ui/Window.h"

namespace {

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::ensureApplication();
    window = std::make_unique<ui::Window>(ui::Rect(0, 0, 400, 300), ui::WindowStyleMask::Borderless);
    window->setBackgroundColor(ui::Color::clearColor());
    window->setOpaque(false);
    window->setContentView(std::make_unique<DrawView>(ui::Rect(0, 0, 400, 300)));
    host = dynamic_cast<DrawView*>(window->contentView());
    canvas = host->drawView();
    window->orderFront();
    uitest::drain();
  }
  void strokeFrom(ui::Point a, ui::Point b) {
    uitest::press(*canvas, a);
    uitest::drag(*canvas, {(a.x + b.x) / 2, (a.y + b.y) / 2});
    uitest::drag(*canvas, b);
    uitest::release(*canvas, b);
    uitest::drain(20);
  }
  void click(ui::Point p) {
    uitest::press(*canvas, p);
    uitest::release(*canvas, p);
    uitest::drain(20);
  }
  std::vector<const void*> items() const {
    std::vector<const void*> out;
    for (const DrawItem& i : canvas->actionStroks)
      out.push_back(i.stroke ? static_cast<const void*>(i.stroke.get()) : i.textBox.get());
    return out;
  }
  std::unique_ptr<ui::Window> window;
  DrawView* host = nullptr;
  DrawTouchPointView* canvas = nullptr;
};

}  // namespace

TEST_F(CanvasTest, NewCanvasStartsWithARedPenOfWidthThreeAndDrawsWhereDragged) {
  EXPECT_EQ(canvas->doodleType(), 0);
  EXPECT_TRUE(canvas->canDrawLine());
  EXPECT_FALSE(canvas->isEarse());
  EXPECT_EQ(canvas->lineWidth, 3);
  EXPECT_EQ(canvas->lineColor, ui::Color::redColor());
  EXPECT_EQ(host->lineWidth, 2);

  canvas->setDoodleType(DoodleTypeLine);
  strokeFrom({50, 50}, {250, 50});
  ASSERT_EQ(canvas->actionStroks.size(), 1u);
  const DWStroke& s = *canvas->actionStroks[0].stroke;
  EXPECT_EQ(s.beganPoint, (ui::Point{50, 50}));
  EXPECT_EQ(s.endPoint, (ui::Point{250, 50}));
  EXPECT_EQ(s.blendMode, kBlendModeNormal);
  const QImage shown = uitest::render(*window);
  EXPECT_EQ(uitest::pixel(shown, *canvas, {150, 50}).red(), 255);
  EXPECT_EQ(uitest::pixel(shown, *canvas, {150, 100}).alpha(), 0);
}

TEST_F(CanvasTest, UndoRedoAndClear) {
  canvas->setDoodleType(DoodleTypePen);
  click({10, 10});  // a press without a drag makes a record too
  ASSERT_EQ(canvas->actionStroks.size(), 1u);
  canvas->revokeScreen();
  EXPECT_TRUE(canvas->actionStroks.empty());
  canvas->revokeScreen();  // undo with nothing to undo
  EXPECT_EQ(canvas->redoActionStroks.size(), 1u);
  canvas->redoActionStroks.clear();
  canvas->undoRevokeScreen();  // redo with nothing to redo
  EXPECT_TRUE(canvas->actionStroks.empty());

  strokeFrom({20, 20}, {80, 80});
  strokeFrom({120, 20}, {180, 80});
  const auto [a, b] = std::pair{canvas->actionStroks[0].stroke.get(), canvas->actionStroks[1].stroke.get()};
  canvas->revokeScreen();  // b undone
  strokeFrom({220, 20}, {280, 80});
  const void* c = canvas->actionStroks[1].stroke.get();
  canvas->undoRevokeScreen();  // b comes back on top of c
  EXPECT_EQ(items(), (std::vector<const void*>{a, c, b}));

  canvas->revokeScreen();  // b undone again
  canvas->clearScreen();   // a and c cleared, not put on the redo list
  EXPECT_TRUE(canvas->actionStroks.empty());
  canvas->undoRevokeScreen();
  EXPECT_EQ(items(), (std::vector<const void*>{b}));
  canvas->undoRevokeScreen();
  EXPECT_EQ(items(), (std::vector<const void*>{b}));
}

TEST_F(CanvasTest, EraserDrawsClearDestinationInLinesAndGivesThePenBack) {
  canvas->setDoodleType(DoodleTypePen);
  canvas->setLineWidth(5);
  canvas->setStrokeColor(ui::Color::blueColor());
  canvas->setIsEarse(true);
  canvas->setIsEarse(true);  // a second call must not save the eraser's own width
  EXPECT_EQ(canvas->lineWidth, 20);
  strokeFrom({20, 20}, {80, 80});
  const DWStroke& erase = *canvas->actionStroks.back().stroke;
  EXPECT_EQ(erase.blendMode, kBlendModeDestinationIn);
  EXPECT_EQ(erase.lineColor, ui::Color::clearColor());
  EXPECT_EQ(erase.strokeWidth, 20);
  // A tool as the palette chooses it: the tool, then eraser off.
  canvas->setDoodleType(DoodleTypeRect);
  canvas->setIsEarse(false);
  EXPECT_EQ(canvas->lineWidth, 5);
  EXPECT_EQ(canvas->lineColor, ui::Color::blueColor());

  // Undo ends eraser mode: the next press draws with the pen colour; the width comes back with the next tool.
  canvas->setIsEarse(true);
  canvas->revokeScreen();
  EXPECT_FALSE(canvas->isEarse());
  strokeFrom({20, 20}, {80, 80});
  EXPECT_EQ(canvas->actionStroks.back().stroke->lineColor, ui::Color::blueColor());
  EXPECT_EQ(canvas->actionStroks.back().stroke->blendMode, kBlendModeNormal);
  canvas->setDoodleType(DoodleTypePen);
  canvas->setIsEarse(false);
  EXPECT_EQ(canvas->lineWidth, 5);

  // A colour chosen while erasing stays: the clear colour turns the eraser on, a colour turns it off.
  canvas->setStrokeColor(ui::Color::clearColor());
  EXPECT_TRUE(canvas->isEarse());
  canvas->setStrokeColor(ui::Color::greenColor());
  EXPECT_FALSE(canvas->isEarse());
  EXPECT_EQ(canvas->lineColor, ui::Color::greenColor());
  EXPECT_EQ(canvas->lineWidth, 5);
}

TEST_F(CanvasTest, TextBoxesOpenCommitAndLeaveWhenEmpty) {
  canvas->setStrokeColor(ui::Color::clearColor());
  canvas->setDoodleType(DoodleTypeText);
  EXPECT_EQ(canvas->lineColor, ui::Color::redColor()) << "the text tool makes a clear pen red";
  EXPECT_FALSE(canvas->canDrawLine());
  click({100, 150});
  ASSERT_EQ(canvas->actionStroks.size(), 1u);
  ui::TextField* first = canvas->actionStroks[0].textBox.get();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->frame().origin, (ui::Point{100, 140}));
  EXPECT_FALSE(first->isHidden());
  click({100, 60});  // commits the empty first box (out of the list) and opens a second
  ASSERT_EQ(canvas->actionStroks.size(), 1u);
  EXPECT_TRUE(first->isHidden());
  EXPECT_FALSE(first->isEditable());
  ui::TextField* second = canvas->actionStroks[0].textBox.get();
  window->makeFirstResponder(nullptr);
  second->setStringValue("Hello");
  canvas->setDoodleType(DoodleTypePen);  // commits it: hidden, drawn by the canvas at least 120 wide
  ASSERT_EQ(canvas->actionStroks.size(), 1u);
  EXPECT_TRUE(second->isHidden());
  const QImage shown = uitest::render(*window);
  EXPECT_GE(second->frame().width(), 120);
  int red = 0;
  for (int x = 100; x < 160; ++x)
    for (int y = 52; y < 70; ++y) red += uitest::pixel(shown, *canvas, {double(x), double(y)}).red() > 150;
  EXPECT_GT(red, 20) << "the committed text is drawn";
  canvas->revokeScreen();
  EXPECT_FALSE(second->superview()) << "undo takes the box out of the canvas";
  canvas->undoRevokeScreen();
  EXPECT_EQ(second->superview(), canvas);
}

TEST_F(CanvasTest, DrawnRegionFollowsTheStrokes) {
  int changes = 0;
  canvas->drawnRegionChanged = [&](DrawTouchPointView&) { ++changes; };
  canvas->setDoodleType(DoodleTypeLine);
  strokeFrom({50, 100}, {250, 100});
  uitest::render(*window);
  ASSERT_GT(changes, 0);
  // Widget pixels, y down: the line at y 100 is row 200 of 300.
  EXPECT_TRUE(canvas->drawnRegion().contains(QPoint(150, 200)));
  EXPECT_FALSE(canvas->drawnRegion().contains(QPoint(150, 100)));
  canvas->clearScreen();
  uitest::render(*window);
  EXPECT_TRUE(canvas->drawnRegion().isEmpty());
}
