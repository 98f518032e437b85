// The selection view and its crop border: drawing, moving and resizing by the handles, the hover snap and the
// quick-click fallback, the modes of the record sources, the size label, and a PNG of the overlay while
// selecting.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "UiTest.h"
#include "kit/QVButton.h"
#include "platform/foundation/UserDefaults.h"
#include "selection/QVClipView.h"
#include "selection/QVClipWindow.h"
#include "state/AppDelegate.h"
#include "support/FakeAudioHardware.h"

using ui::Point;

namespace {

// A delegate that snaps to one window rectangle on every hover, and counts the messages.
struct Owner : QVClipViewDelegate {
  QVClipView* view = nullptr;
  ui::Rect snap{120, 80, 800, 600};
  int moves = 0, starts = 0, cancels = 0, doubleClicks = 0, toolbars = 0;
  bool respondsToClipViewMouseMoved() const override { return true; }
  void clipViewMouseMoved(const ui::Event*) override {
    ++moves;
    view->setFrameForContentView(snap);
  }
  void clipViewMouseDoubleClick(QVClipView&) override { ++doubleClicks; }
  void recordViewDidShowToolBar(QVClipView&) override { ++toolbars; }
  void recordStartNote() override { ++starts; }
  void cancelClip() override { ++cancels; }
};

class ClipViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.table = {FakeAudioHardware::input(2, "Built-in Microphone", "BuiltinMicrophone"), FakeAudioHardware::loopback(3),
                   FakeAudioHardware::output(4, "Built-in Output", "BuiltinOutput")};
    AppDelegate::resetSharedInstanceForTesting();
    app = AppDelegate::sharedInstance();
  }
  void TearDown() override {
    view = nullptr;
    window.reset();
    uitest::drain();
    AppDelegate::resetSharedInstanceForTesting();
  }
  // An overlay of 1920 x 1080 with a view of the type, opened as the record overlay opens it.
  void open(unsigned long source, uint64_t type = 1, ui::Image water = {}) {
    app->recordManager()->recordVideoType = source;
    window = std::make_unique<QVClipWindow>(ui::Rect(0, 0, 1920, 1080), ui::WindowStyleMask::NonactivatingPanel);
    auto v = std::make_unique<QVClipView>(ui::Rect(0, 0, 1920, 1080), type);
    view = v.get();
    owner.view = view;
    view->delegate = &owner;
    view->waterImage = water;
    window->setContentView(std::move(v));
    view->showClipViewWithFrame(ui::Rect(0, 0, 1920, 1080), nullptr);
  }
  ui::Event event(ui::EventType t, Point p, int clicks = 1) {
    ui::Event e;
    e.type = t;
    e.locationInWindow = p;
    e.window = window.get();
    e.clickCount = clicks;
    return e;
  }
  void move(Point p) { view->mouseMoved(event(ui::EventType::MouseMoved, p, 0)); }
  void down(Point p, int clicks = 1) { view->mouseDown(event(ui::EventType::LeftMouseDown, p, clicks)); }
  void dragTo(Point p) { view->mouseDragged(event(ui::EventType::LeftMouseDragged, p)); }
  void up(Point p) { view->mouseUp(event(ui::EventType::LeftMouseUp, p)); }
  ui::Rect content() const { return view->contentView()->frame(); }
  // A selection made by drawing, then the press that grabs a handle or the inside.
  void select(const ui::Rect& r) {
    move({10, 10});
    down(r.origin);
    dragTo({r.maxX(), r.maxY()});
    view->lastDate -= 1;
    up({r.maxX(), r.maxY()});
    ASSERT_EQ(view->clipState, 3);
    ASSERT_EQ(content(), r);
  }

  FakeAudioHardware fake_;
  FakeAudioHardware::Installed installed_{fake_};
  AppDelegate* app = nullptr;
  Owner owner;
  std::unique_ptr<QVClipWindow> window;
  QVClipView* view = nullptr;
};

}  // namespace

TEST_F(ClipViewTest, ClickAfterAHoverSnapKeepsTheWindowAndQuickTinyDragsFallBack) {
  open(QVRecordVideoTypeArea);
  move({500, 500});
  EXPECT_EQ(owner.moves, 1);
  EXPECT_EQ(view->lastContentRect, owner.snap);
  down({500, 500});
  EXPECT_EQ(view->clipState, 1);
  up({500, 500});
  EXPECT_EQ(view->clipState, 3);
  EXPECT_EQ(content(), owner.snap);
  EXPECT_EQ(owner.toolbars, 1) << "every mouse-up without a toolbar reports one";
  move({600, 600});
  EXPECT_EQ(owner.moves, 1) << "no snapping once selected";

  struct Case { const char* name; double age; ui::Rect result; };
  const Case cases[] = {{"within 0.5 s: the window snapped before", 0, {120, 80, 800, 600}},
                        {"slower: grown to 64 from the lower left", 1, {500, 500, 64, 64}}};
  for (const auto& c : cases) {
    open(QVRecordVideoTypeArea);
    move({500, 500});
    down({500, 500});
    dragTo({510, 490});
    EXPECT_EQ(view->clipState, 2);
    EXPECT_EQ(content(), ui::Rect(500, 490, 10, 10));
    view->lastDate -= c.age;
    up({510, 490});
    EXPECT_EQ(content(), c.result.origin.x == 500 ? ui::Rect(500, 490, 64, 64) : c.result) << c.name;
  }
}

TEST_F(ClipViewTest, RecordSourcesChangeWhatTheMouseDoes) {
  // Window source: drags change nothing.
  open(QVRecordVideoTypeWindow);
  move({500, 500});
  down({500, 500});
  dragTo({900, 900});
  EXPECT_EQ(view->clipState, 1);
  EXPECT_EQ(content(), owner.snap);
  EXPECT_TRUE(view->onlyClipCurrentWindow);
  // Full screen: one hover snaps, presses and releases.
  open(QVRecordVideoTypeFullScreen);
  view->handleMouseMoved(nullptr);
  EXPECT_EQ(view->clipState, 3);
  EXPECT_FALSE(view->indicatorView()) << "no bar with the whole screen";
  EXPECT_EQ(view->cropBorderView()->alphaValue(), 0);
  // A double click reaches the delegate and changes nothing.
  open(QVRecordVideoTypeArea);
  down({300, 300}, 2);
  EXPECT_EQ(owner.doubleClicks, 1);
  EXPECT_EQ(view->clipState, 0);
  EXPECT_EQ(view->cropBorderView()->alphaValue(), 1);
  // The bar's buttons.
  view->okBtn()->sendAction();
  view->cancelBtn()->sendAction();
  EXPECT_EQ(owner.starts, 1);
  EXPECT_EQ(owner.cancels, 1);
}

TEST_F(ClipViewTest, HandlesResizeTheirEdgesAndTheInsideMoves) {
  const ui::Rect start{500, 400, 400, 300};  // border (494, 394, 412, 312)
  struct Case { const char* name; Point press; Point to; ui::Rect result; int dragState; };
  const Case cases[] = {
      {"top middle: only the height", {700, 704}, {730, 724}, {500, 400, 400, 320}, 1},
      {"right middle: only the width", {904, 550}, {934, 570}, {500, 400, 430, 300}, 6},
      {"bottom left: left and bottom edges", {496, 396}, {466, 376}, {470, 380, 430, 320}, 5},
      {"top right corner", {904, 704}, {924, 734}, {500, 400, 420, 330}, 7},
      {"inside: a move", {700, 550}, {650, 520}, {450, 370, 400, 300}, 0},
      {"the press point is held 12 points inside", {496, 396}, {0, 0}, {16, 16, 884, 684}, 5},
      {"narrower than 64: width and x stay, the height still changes", {904, 704}, {520, 724}, {500, 400, 400, 320}, 7},
  };
  for (const auto& c : cases) {
    open(QVRecordVideoTypeArea);
    select(start);
    down(c.press);
    dragTo(c.to);
    EXPECT_EQ(content(), c.result) << c.name;
    if (c.dragState) { EXPECT_EQ(view->dragState, c.dragState) << c.name; }
    up(c.to);
  }
}

TEST_F(ClipViewTest, HandleClassesAndAnchors) {
  const double w = 412, h = 312;
  struct Case { Point anchor; ResizeMultiplyer m; int state; };
  const Case cases[] = {{{0, h}, {1, 1, 1, 0}, 7},   {{w / 2, h}, {0, 1, 0, 0}, 1}, {{w, h}, {-1, 1, 0, 0}, 7},
                        {{0, h / 2}, {1, 0, 1, 0}, 3}, {{w, h / 2}, {-1, 0, 0, 0}, 6}, {{0, 0}, {1, -1, 1, 1}, 5},
                        {{w / 2, 0}, {0, -1, 0, 1}, 2}, {{w, 0}, {-1, -1, 0, 1}, 8}, {{3, 3}, {0, 0, 0, 0}, 0}};
  for (const auto& c : cases) {
    const auto k = QVClipView::handleClassForAnchor(c.anchor, w, h);
    EXPECT_EQ(k.multiplyer, c.m) << c.anchor.x << "," << c.anchor.y;
    EXPECT_EQ(k.dragState, c.state) << c.anchor.x << "," << c.anchor.y;
  }
  // Ties go to the later position; nothing within 3000: (0, 0).
  EXPECT_EQ(QVClipView::anchorNearest({103, 0}, 206, 100), Point({103, 0}));
  EXPECT_EQ(QVClipView::anchorNearest({51.5, 0}, 206, 100), Point({103, 0}));
  EXPECT_EQ(QVClipView::anchorNearest({9000, 9000}, 206, 100), Point({0, 0}));
}

TEST_F(ClipViewTest, ARecordingRegionStaysOnItsScreenWhileAPlainViewMayLeaveIt) {
  struct Case { uint64_t type; ui::Rect result; };
  const Case cases[] = {{1, {1520, 780, 400, 300}}, {0, {2020, 880, 400, 300}}};
  for (const auto& c : cases) {
    open(QVRecordVideoTypeArea, c.type);
    select({500, 400, 400, 300});
    down({700, 550});
    dragTo({2220, 1030});
    EXPECT_EQ(content(), c.result) << "type " << c.type;
  }
}

TEST_F(ClipViewTest, AWatermarkKeepsItsAspectRatio) {
  std::vector<uint8_t> pixels(200 * 100 * 4, 0xff);
  const ui::Image water = ui::Image::imageWithBGRA(pixels.data(), 200, 100, 800);
  open(QVRecordVideoTypeArea, 0, water);
  view->setFrameForContentView({500, 400, 200, 100});  // border (494, 394, 212, 112)
  view->clipState = 3;
  down({704, 450});
  dragTo({792, 450});  // the border grows to 300 wide
  EXPECT_EQ(view->contentFrame().size, ui::Size({300, 150}));
  EXPECT_EQ(view->minimumSize(), 20);
}

TEST_F(ClipViewTest, SizeLabelAndHint) {
  open(QVRecordVideoTypeArea);
  view->setFrameForContentView({300, 300, 100, 50});
  uitest::render(*window);
  EXPECT_EQ(view->frameTextField()->title(), "98x48") << "the size that is recorded";
  EXPECT_EQ(view->indicatorView()->frame(), ui::Rect(406 - 150, 294 + 5, 144, 30)) << "the bar follows the selection";
  view->setFrameForContentView({300, 300, 40, 50});
  EXPECT_TRUE(view->indicatorField()->isHidden()) << "a hint wider than the border hides";
  view->setFrameForContentView({300, 300, 600, 400});
  view->setContentFrame(view->contentFrame());
  EXPECT_FALSE(view->indicatorField()->isHidden());
  EXPECT_EQ(view->okBtn()->frame(), ui::Rect(114, 5, 24, 20));
  EXPECT_EQ(view->cancelBtn()->frame(), ui::Rect(90, 3, 24, 24));
  EXPECT_EQ(view->frameTextField()->frame(), ui::Rect(10, 3, 80, 24));
}

TEST_F(ClipViewTest, CropBorderGeometryAndCursors) {
  NRCropBorderView border(ui::Rect(0, 0, 112, 62));
  EXPECT_EQ(NRCropBorderView::dashRect(112, 62), ui::Rect(5, 5, 102, 52));
  EXPECT_EQ(NRCropBorderView::handleRects(112, 62)[4], ui::Rect(102, 52, 10, 10));
  EXPECT_EQ(NRCropBorderView::smallHandleRects(112, 62)[4], ui::Rect(104, 54, 6, 6));
  struct Case { Point p; ui::Cursor::Shape shape; };
  const Case cases[] = {{{3, 3}, ui::Cursor::Shape::ResizeNorthEastSouthWest},
                        {{105, 55}, ui::Cursor::Shape::ResizeNorthEastSouthWest},
                        {{105, 3}, ui::Cursor::Shape::ResizeNorthWestSouthEast},
                        {{3, 55}, ui::Cursor::Shape::ResizeNorthWestSouthEast},
                        {{56, 55}, ui::Cursor::Shape::ResizeUpDown},
                        {{3, 31}, ui::Cursor::Shape::ResizeLeftRight},
                        {{40, 30}, ui::Cursor::Shape::OpenHand}};
  for (const auto& c : cases) {
    const ui::Cursor* cursor = border.cursorForPoint(c.p);
    ASSERT_TRUE(cursor) << c.p.x << "," << c.p.y;
    EXPECT_EQ(cursor->shape(), c.shape) << c.p.x << "," << c.p.y;
  }
  ui::Event press;
  press.type = ui::EventType::LeftMouseDown;
  press.locationInWindow = {40, 30};
  border.mouseDown(press);
  EXPECT_EQ(border.cursorForPoint({40, 30})->shape(), ui::Cursor::Shape::ClosedHand);
  border.setHideHandleRect(true);
  EXPECT_TRUE(border.trackingAreas().empty());
  EXPECT_TRUE(border.isInResizeRect({3, 3})) << "answers from the last shown handles";
}

TEST_F(ClipViewTest, OverlayWhileSelectingLooksRight) {
  open(QVRecordVideoTypeArea);
  // A desktop to show under the veil: a light background with two windows.
  QImage desk(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  desk.fill(QColor(90, 130, 170));
  QPainter p(&desk);
  p.fillRect(200, 150, 900, 600, QColor(240, 240, 240));
  p.fillRect(200, 150, 900, 32, QColor(60, 60, 70));
  p.fillRect(1250, 300, 500, 420, QColor(250, 220, 120));
  p.end();
  view->setDesktopSnapshot(ui::Image::fromQImage(desk));
  view->layer()->setBackgroundColor(ui::Color::clearColor());
  move({400, 400});
  down({400, 340});
  dragTo({1150, 820});
  view->lastDate -= 1;
  up({1150, 820});
  const QImage shot = uitest::render(*window);
  const std::string path = uitest::savePng(shot, "screens/overlay-selecting-en.png");
  EXPECT_EQ(view->frameTextField()->title(), "748x478") << "750 x 480 dragged: what is recorded";
  // Inside the selection the desktop shows undimmed; outside it is dimmed by half.
  EXPECT_EQ(shot.pixelColor(700, 1080 - 500).rgb(), QColor(240, 240, 240).rgb()) << path;
  const QColor outside = shot.pixelColor(100, 100);
  EXPECT_NEAR(outside.red(), 45, 3);
  EXPECT_NEAR(outside.blue(), 85, 3);
}
