// Frames in points with the origin at the bottom left: where the Qt widgets land, across superview resizes,
// in flipped superviews, through conversions, and for windows on the screen.
#include <gtest/gtest.h>

#include <QWidget>

#include "UiTest.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {

class FlippedView : public View {
 public:
  using View::View;
  bool isFlipped() const override { return true; }
};

QRect geometryOf(const View& v) { return v.widget()->geometry(); }

}  // namespace

TEST(ViewGeometry, SubviewsStayAnchoredToTheBottomAsTheSuperviewResizes) {
  struct Case {
    Rect child;
    double superHeight;
    QRect qt;
  } cases[] = {
      {Rect(10, 20, 30, 40), 100, QRect(10, 40, 30, 40)},
      {Rect(10, 20, 30, 40), 200, QRect(10, 140, 30, 40)},
      {Rect(0, 0, 50, 10), 100, QRect(0, 90, 50, 10)},
      {Rect(0, 0, 50, 10), 30, QRect(0, 20, 50, 10)},
      {Rect(5.4, 10.6, 20, 20), 100, QRect(5, 69, 20, 20)},  // edges round to pixels
  };
  for (const Case& c : cases) {
    View parent(Rect(0, 0, 200, 100));
    View* child = parent.addSubview(std::make_unique<View>(c.child));
    parent.setFrameSize(Size{200, c.superHeight});
    EXPECT_EQ(child->frame(), c.child) << "a resize keeps the frame of a subview without autoresizing";
    EXPECT_EQ(geometryOf(*child), c.qt) << "super height " << c.superHeight;
  }
}

TEST(ViewGeometry, FlippedSuperviewsPlaceFromTheTop) {
  FlippedView parent(Rect(0, 0, 200, 100));
  View* child = parent.addSubview(std::make_unique<View>(Rect(10, 20, 30, 40)));
  EXPECT_EQ(geometryOf(*child), QRect(10, 20, 30, 40));
  parent.setFrameSize(Size{200, 300});
  EXPECT_EQ(geometryOf(*child), QRect(10, 20, 30, 40));
}

TEST(ViewGeometry, AutoresizingMasksShareTheChange) {
  using namespace AutoresizingMask;
  struct Case {
    uint32_t mask;
    Rect after;  // superview grows from 100x100 to 140x120
  } cases[] = {
      {NotSizable, Rect(10, 10, 20, 20)},
      {WidthSizable | HeightSizable, Rect(10, 10, 60, 40)},
      {MinXMargin | MinYMargin, Rect(50, 30, 20, 20)},  // stays at the top right
      {MaxYMargin, Rect(10, 10, 20, 20)},               // stays at the bottom
      {MinXMargin | MaxXMargin, Rect(30, 10, 20, 20)},  // centred horizontally
  };
  for (const Case& c : cases) {
    View parent(Rect(0, 0, 100, 100));
    View* child = parent.addSubview(std::make_unique<View>(Rect(10, 10, 20, 20)));
    child->setAutoresizingMask(c.mask);
    parent.setFrameSize(Size{140, 120});
    EXPECT_EQ(child->frame(), c.after) << "mask " << c.mask;
  }
}

TEST(ViewGeometry, ConvertsPointsThroughFlippedAndUnflippedViews) {
  Window window(Rect(100, 100, 300, 200), WindowStyleMask::Titled);
  View* content = window.contentView();
  auto* flipped = content->addSubview(std::make_unique<FlippedView>(Rect(50, 50, 100, 100)));
  View* inner = flipped->addSubview(std::make_unique<View>(Rect(10, 10, 40, 30)));
  struct Case {
    const View* view;
    Point local;
    Point inWindow;
  } cases[] = {
      {content, Point{0, 0}, Point{0, 0}},
      {flipped, Point{0, 0}, Point{50, 150}},     // a flipped view's origin is its top left
      {flipped, Point{0, 100}, Point{50, 50}},
      {inner, Point{0, 0}, Point{60, 110}},       // bottom left of a frame at y = 10..40 from the top
      {inner, Point{40, 30}, Point{100, 140}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.view->convertPointToView(c.local, nullptr), c.inWindow);
    EXPECT_EQ(c.view->convertPointFromView(c.inWindow, nullptr), c.local);
  }
  EXPECT_EQ(inner->convertRectToView(inner->bounds(), flipped), Rect(10, 10, 40, 30));
  EXPECT_EQ(geometryOf(*inner), QRect(10, 10, 40, 30));
  EXPECT_EQ(geometryOf(*flipped), QRect(50, 50, 100, 100));
}

TEST(ViewGeometry, HitTestFindsTheFrontmostVisibleView) {
  View root(Rect(0, 0, 100, 100));
  View* back = root.addSubview(std::make_unique<View>(Rect(0, 0, 60, 60)));
  View* front = root.addSubview(std::make_unique<View>(Rect(40, 40, 60, 60)));
  EXPECT_EQ(root.hitTest(Point{50, 50}), front);
  EXPECT_EQ(root.hitTest(Point{10, 10}), back);
  front->setHidden(true);
  EXPECT_EQ(root.hitTest(Point{50, 50}), back);
  EXPECT_EQ(root.hitTest(Point{90, 90}), &root);
  EXPECT_EQ(root.hitTest(Point{150, 50}), nullptr);
}

TEST(ViewGeometry, PointInRectFollowsThePlatformEdges) {
  const Rect r(0, 0, 10, 10);
  struct Case {
    Point p;
    bool unflipped, flipped;
  } cases[] = {
      {{0, 5}, true, true},     // left edge belongs
      {{10, 5}, false, false},  // right edge does not
      {{5, 10}, true, false},   // top edge (maxY) belongs when unflipped
      {{5, 0}, false, true},    // bottom edge (minY) belongs only when flipped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.containsPoint(c.p, false), c.unflipped) << c.p.x << "," << c.p.y;
    EXPECT_EQ(r.containsPoint(c.p, true), c.flipped) << c.p.x << "," << c.p.y;
  }
}

TEST(ViewHierarchy, OwnershipTagsAndOrder) {
  View root(Rect(0, 0, 100, 100));
  View* a = root.addSubview(std::make_unique<View>(Rect(0, 0, 10, 10)));
  View* b = root.addSubview(std::make_unique<View>(Rect(0, 0, 10, 10)), WindowOrderingMode::Below, a);
  a->setTag(7);
  View* deep = b->addSubview(std::make_unique<View>());
  deep->setTag(9);
  EXPECT_EQ(root.subviews(), (std::vector<View*>{b, a}));
  EXPECT_EQ(root.viewWithTag(9), deep);
  EXPECT_EQ(root.viewWithTag(42), nullptr);

  // A view kept by its owner leaves the superview when it dies; one taken back is the caller's.
  auto external = std::make_unique<View>(Rect(1, 1, 5, 5));
  root.addSubview(external.get());
  EXPECT_EQ(root.subviews().size(), 3u);
  external.reset();
  EXPECT_EQ(root.subviews().size(), 2u);
  std::unique_ptr<View> taken = a->takeFromSuperview();
  EXPECT_EQ(taken.get(), a);
  EXPECT_EQ(a->superview(), nullptr);
  Weak<View> weakB(b);
  b->removeFromSuperview();
  EXPECT_TRUE(weakB) << "a removed view lives until the loop turns";
  uitest::drain();
  EXPECT_FALSE(weakB);
}

TEST(WindowGeometry, FramesAreInBottomLeftScreenCoordinates) {
  const Rect screen = Screen::mainScreen()->frame();
  ASSERT_GT(screen.size.height, 0);
  const double H = screen.size.height;
  struct Case {
    Rect frame;
    QRect qt;
  } cases[] = {
      {Rect(0, 0, 200, 100), QRect(0, static_cast<int>(H) - 100, 200, 100)},
      {Rect(100, 200, 300, 150), QRect(100, static_cast<int>(H) - 350, 300, 150)},
      {Rect(10, H - 50, 50, 50), QRect(10, 0, 50, 50)},
  };
  for (const Case& c : cases) {
    Window w(c.frame, WindowStyleMask::Borderless);
    EXPECT_EQ(w.widget()->geometry(), c.qt);
    EXPECT_EQ(w.frame(), c.frame);
    EXPECT_EQ(w.contentView()->frame(), Rect(0, 0, c.frame.size.width, c.frame.size.height));
    EXPECT_EQ(w.convertPointToScreen(Point{5, 5}), (Point{c.frame.origin.x + 5, c.frame.origin.y + 5}));
  }
}

TEST(WindowGeometry, ResizingKeepsBottomAnchoredContentAndCentres) {
  Window w(Rect(100, 100, 628, 197), WindowStyleMask::Titled | WindowStyleMask::Closable);
  View* strip = w.contentView()->addSubview(std::make_unique<View>(Rect(0, 197 - 28, 628, 28)));
  View* bottom = w.contentView()->addSubview(std::make_unique<View>(Rect(0, 0, 628, 20)));
  w.setMinSize(Size{628, 197});
  w.setMaxSize(Size{628, 197});
  // The window's own frame changes are not bound by the limits the user's resizing is.
  const Rect f = w.frame();
  w.setFrame(Rect(f.midX() - 314, f.midY() - 245, 628, 490));
  EXPECT_EQ(w.frame().size, (Size{628, 490}));
  EXPECT_EQ(w.widget()->size(), QSize(628, 490));
  EXPECT_EQ(bottom->widget()->geometry(), QRect(0, 470, 628, 20)) << "still at the bottom";
  EXPECT_EQ(strip->widget()->geometry().y(), 490 - 197) << "no autoresizing: the strip keeps its y from the bottom";
  EXPECT_DOUBLE_EQ(w.frame().midY(), f.midY());

  w.center();
  const Rect v = w.screen().visibleFrame();
  EXPECT_DOUBLE_EQ(w.frame().midX(), v.midX());
  EXPECT_DOUBLE_EQ(w.frame().origin.y, v.origin.y + (v.size.height - 490) * 2 / 3);
}

TEST(ScreenTest, MainScreenIsFirstAndAtTheOrigin) {
  auto screens = Screen::screens();
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens.front(), *Screen::mainScreen());
  EXPECT_EQ(screens.front().frame().origin, (Point{0, 0}));
  EXPECT_GE(screens.front().backingScaleFactor(), 1.0);
  EXPECT_EQ(screens.front().deviceDescription().at("NSScreenNumber"), screens.front().screenNumber());
  EXPECT_TRUE(screens.front().frame().containsRect(screens.front().visibleFrame()));
}
