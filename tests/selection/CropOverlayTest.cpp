// The resizable crop overlay and its toolbar view: the ways it starts (a rectangle, a size, a process's first
// window, nothing), moving held inside the view, resizing by the handles with the 64-point minimum and the
// pointer held 12 points inside the superview, the hint that hides when the border is too narrow, the dimming,
// the strict size check, the toolbar's texts in two languages, and a PNG of the overlay with a toolbar.
#include <gtest/gtest.h>

#include <QPainter>

#include "UiTest.h"
#include "kit/QVButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "selection/NRResizeableCropOverlayView.h"
#include "state/LanguageManager.h"

using ui::Point;
using ui::Rect;

namespace {

class CropOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override { uitest::ensureApplication(); }
  void TearDown() override {
    view = nullptr;
    window.reset();
    uitest::drain();
  }
  // A 1280 x 800 see-through window holding the overlay, as an overlay covers a screen.
  void open(std::unique_ptr<NRResizeableCropOverlayView> v) {
    window = std::make_unique<ui::Window>(Rect(0, 0, 1280, 800), ui::WindowStyleMask::Borderless);
    window->setOpaque(false);
    window->setBackgroundColor(ui::Color::clearColor());
    view = window->contentView()->addSubview(std::move(v));
    window->orderFront();
    uitest::drain();
  }
  // The window as a user sees it over a desktop (a compositing manager blends it): a blue-grey background with
  // a light document window.
  QImage overDesktop() {
    QImage desk(1280, 800, QImage::Format_ARGB32_Premultiplied);
    desk.fill(QColor(90, 130, 170));
    QPainter p(&desk);
    p.fillRect(250, 800 - 570, 560, 420, QColor(240, 240, 240));
    p.drawImage(0, 0, uitest::render(*window));
    p.end();
    return desk;
  }
  ui::Event event(ui::EventType t, Point p) {
    ui::Event e;
    e.type = t;
    e.locationInWindow = p;
    e.window = window.get();
    e.clickCount = 1;
    return e;
  }
  void down(Point p) { view->mouseDown(event(ui::EventType::LeftMouseDown, p)); }
  void dragTo(Point p) { view->mouseDragged(event(ui::EventType::LeftMouseDragged, p)); }
  Rect content() const { return view->contentView()->frame(); }

  std::unique_ptr<ui::Window> window;
  NRResizeableCropOverlayView* view = nullptr;
};

void setLanguage(int index) {
  foundation::UserDefaults::standard().setInteger(index, "AppLanguage");
  LanguageManager::setLanguage();
  foundation::NotificationCenter::defaultCenter().postNotification("ChangeLanguageNotification");
}

MonitorDict windowEntry(const Rect& frame) { return {{kWinName, std::string("Editor")}, {kWinNumber, int64_t{42}}, {kWinFrame, frame}}; }

}  // namespace

TEST_F(CropOverlayTest, WaysToStart) {
  const Rect f(0, 0, 1280, 800);
  auto plain = std::make_unique<NRResizeableCropOverlayView>(f);
  EXPECT_EQ(plain->overlayAlpha(), 0.5);
  EXPECT_FALSE(plain->contentView());
  open(std::move(plain));
  // Without content views presses and drags change nothing.
  down({500, 400});
  dragTo({700, 500});
  EXPECT_EQ(view->corpRectMode, 0);
  EXPECT_FALSE(view->contentView());
  view->showOrHiddenProgressIndicator(true);
  EXPECT_TRUE(view->progressIndicator());
  view->showOrHiddenProgressIndicator(false);
  EXPECT_FALSE(view->progressIndicator());

  auto fromRect = NRResizeableCropOverlayView::initWithFrameAndInitialContentRect(f, Rect(300, 200, 400, 300));
  EXPECT_EQ(fromRect->overlayAlpha(), 0) << "only the plain start dims";
  EXPECT_EQ(fromRect->contentFrame(), Rect(294, 194, 412, 312));
  EXPECT_EQ(fromRect->contentView()->frame(), Rect(300, 200, 400, 300));
  EXPECT_EQ(fromRect->cropSize(), (ui::Size{400, 300}));

  auto fromSize = NRResizeableCropOverlayView::initWithFrameAndInitialContentSize(f, {640, 480});
  EXPECT_EQ(fromSize->contentView()->frame(), Rect(0, 0, 0, 0));

  struct Case { const char* name; std::vector<MonitorDict> windows; bool content; };
  const Case cases[] = {
      {"no windows", {}, false},
      {"a window without an owner name: no frame", {MonitorDict{}}, false},
      {"a window", {windowEntry(Rect(100, 120, 500, 300)), windowEntry(Rect(0, 0, 10, 10))}, true},
  };
  for (const Case& k : cases) {
    auto v = NRResizeableCropOverlayView::initWithFrameAndProcessId(f, 42, k.windows);
    EXPECT_EQ(v->contentView() != nullptr, k.content) << k.name;
    EXPECT_EQ(v->trackingAreas().empty(), !k.content) << k.name;
    EXPECT_EQ(v->winodwArray().size(), k.windows.size()) << k.name;
    if (k.content) {
      EXPECT_EQ(v->contentView()->frame(), Rect(100, 120, 500, 300)) << "the first window's frame";
    }
  }
}

TEST_F(CropOverlayTest, MovingStaysInsideAndHandlesResizeTheirEdges) {
  open(NRResizeableCropOverlayView::initWithFrameAndInitialContentRect(Rect(0, 0, 1280, 800), Rect(300, 200, 400, 300)));
  // The top middle handle: only the height, the bottom edge stays.
  down({500, 504});
  EXPECT_EQ(view->corpRectMode, 1);
  dragTo({560, 604});
  EXPECT_EQ(content(), Rect(300, 200, 400, 400));
  // Beyond the superview's top: as if 12 points inside it.
  dragTo({560, 2000});
  EXPECT_EQ(view->contentFrame(), Rect(294, 194, 412, 596)) << "the pointer held at 788";

  // The bottom-left corner dragged towards the right: the width stops at its last frame of 64 or more, the
  // height goes on following.
  view->setContentFrame(Rect(294, 194, 412, 312));
  down({296, 196});
  EXPECT_EQ(view->corpRectMode, 1);
  dragTo({500, 196});
  EXPECT_EQ(view->contentFrame(), Rect(498, 194, 208, 312));
  dragTo({650, 196});
  EXPECT_EQ(view->contentFrame(), Rect(498, 194, 208, 312)) << "not below 64 wide";
  dragTo({650, 100});
  EXPECT_EQ(view->contentFrame(), Rect(498, 98, 208, 408));

  // Moving by the inside is held inside the view.
  down({600, 300});
  EXPECT_EQ(view->corpRectMode, 2);
  dragTo({3000, 3000});
  EXPECT_EQ(view->contentFrame(), Rect(1280 - 208, 800 - 408, 208, 408));
  dragTo({-3000, -3000});
  EXPECT_EQ(view->contentFrame().origin, (Point{0, 0}));

  // A press outside the border: nothing moves.
  const Rect before = view->contentFrame();
  down({5, 790});
  EXPECT_EQ(view->corpRectMode, 0);
  dragTo({200, 600});
  EXPECT_EQ(view->contentFrame(), before);
}

TEST_F(CropOverlayTest, StrictSizeCheck) {
  open(NRResizeableCropOverlayView::initWithFrameAndInitialContentRect(Rect(0, 0, 1280, 800), Rect(300, 200, 400, 300)));
  struct Case { const char* name; Rect in, out; };
  const Case cases[] = {
      {"inside", Rect(100, 100, 300, 200), Rect(100, 100, 300, 200)},
      {"too narrow: the current x and width", Rect(100, 100, 30, 200), Rect(294, 100, 412, 200)},
      {"left of the view", Rect(-50, 100, 300, 200), Rect(0, 100, 250, 200)},
      {"beyond the right", Rect(1100, 100, 300, 200), Rect(980, 100, 300, 200)},
      {"beyond the top", Rect(100, 700, 300, 200), Rect(100, 600, 300, 200)},
  };
  for (const Case& k : cases) EXPECT_EQ(view->preventBorderFrameFromGettingTooSmallOrTooBig(k.in), k.out) << k.name;
  EXPECT_DOUBLE_EQ(NRResizeableCropOverlayView::calcuateDistanceOfTwoPoints({0, 0}, {3, 4}), 5);
}

TEST_F(CropOverlayTest, HintDimmingAndAPicture) {
  auto toolbar = std::make_unique<NRToolbarView>(Rect(0, 0, 268, 30));
  open(std::make_unique<NRResizeableCropOverlayView>(Rect(0, 0, 1280, 800)));
  view->showCropOverlayWithFrame(Rect(300, 260, 640, 360), toolbar.get());
  EXPECT_EQ(toolbar->superview(), view);
  EXPECT_EQ(toolbar->frame().origin, (Point{294 + 652 / 2.0 - 134, 254 + 10}));
  ASSERT_TRUE(view->indicatorField());
  EXPECT_FALSE(view->indicatorField()->isHidden());
  EXPECT_EQ(view->indicatorField()->frame().maxX(), view->contentFrame().maxX()) << "right-aligned under the border";
  view->setContentFrame(Rect(400, 300, 40, 100));
  EXPECT_TRUE(view->indicatorField()->isHidden()) << "narrower than the hint";
  view->setContentFrame(Rect(294, 254, 652, 372));
  EXPECT_FALSE(view->indicatorField()->isHidden());
  view->showOrHiddenProgressIndicator(true);
  EXPECT_EQ(view->progressIndicator()->frame(), Rect(294 + 326 - 8, 254 + 186 - 8, 16, 16));

  const QImage shot = overDesktop();
  const std::string path = uitest::savePng(shot, "screens/cropoverlay-resizable-en.png");
  EXPECT_EQ(shot.pixelColor(600, 800 - 500).rgb(), QColor(240, 240, 240).rgb()) << "clear inside: " << path;
  EXPECT_NEAR(shot.pixelColor(100, 100).red(), 45, 3) << "dimmed by half outside";
  view->showOrHiddenProgressIndicator(false);

  auto undimmed = NRResizeableCropOverlayView::initWithFrameAndInitialContentRect(Rect(0, 0, 1280, 800), Rect(300, 200, 400, 300));
  view->removeFromSuperview();
  view = window->contentView()->addSubview(std::move(undimmed));
  EXPECT_EQ(overDesktop().pixelColor(100, 100).rgb(), QColor(90, 130, 170).rgb()) << "alpha 0 until set";
  view->setOverlayAlpha(0.5);
  EXPECT_NEAR(overDesktop().pixelColor(100, 100).red(), 45, 3);
}

TEST_F(CropOverlayTest, ToolbarButtonsFollowTheLanguage) {
  NRToolbarView bar(Rect(0, 0, 268, 30));
  EXPECT_EQ(bar.clipAreaButton->frame(), Rect(0, 0, 129, 30));
  EXPECT_EQ(bar.clipFullButton->frame(), Rect(139, 0, 129, 30));
  setLanguage(0);
  EXPECT_EQ(bar.clipAreaButton->title(), "Capture Area");
  EXPECT_EQ(bar.clipFullButton->title(), "Capture Full Screen");
  EXPECT_TRUE(bar.clipAreaButton->image());
  setLanguage(1);
  EXPECT_EQ(bar.clipAreaButton->title(), "截取区域");
  EXPECT_EQ(bar.clipFullButton->title(), "截取全屏");
  setLanguage(0);
}
