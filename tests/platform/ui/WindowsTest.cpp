// Windows, levels, animation and the responder rules, offscreen.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPaintEvent>
#include <QRegion>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <memory>

#include "UiTest.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {

// Runs the loop until `done` or a generous limit: animations are checked by their ends, never their speed.
template <class F>
bool waitFor(F done, int limitMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) uitest::drain(5);
  return done();
}

// A view with a property of its own, as an overlay declares its veil's alpha.
class VeilView : public View {
 public:
  using View::View;
  double overlayAlpha = 0.4;
  std::vector<double> seen;
  std::optional<AnimatableValue> animatableValue(const std::string& key) const override {
    if (key == "overlayAlpha") return AnimatableValue(overlayAlpha);
    return std::nullopt;
  }
  void setAnimatableValue(const std::string& key, const AnimatableValue& v) override {
    if (key != "overlayAlpha") return;
    overlayAlpha = std::get<double>(v);
    seen.push_back(overlayAlpha);
  }
};

struct HideCounter : QObject {
  int hides = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide) ++hides;
    return false;
  }
};

}  // namespace

TEST(Levels, OrderedWindowsFollowLevelThenLastOrderFront) {
  const int shielding = WindowLevel::Shielding;
  struct Case {
    const char* name;
    int level;
  } cases[] = {{"normal", WindowLevel::Normal},   {"overlay", 1020},           {"floating", WindowLevel::Floating},
               {"palette", shielding + 2},         {"colour", shielding + 3},   {"canvas", shielding},
               {"floating2", WindowLevel::Floating}};
  std::vector<std::unique_ptr<Window>> windows;
  for (const Case& c : cases) {
    auto w = std::make_unique<Window>(Rect(10, 10, 50, 50), WindowStyleMask::Borderless);
    w->setTitle(c.name);
    w->setLevel(c.level);
    w->orderFront();
    windows.push_back(std::move(w));
  }
  auto names = [] {
    std::vector<std::string> out;
    for (Window* w : Application::shared()->orderedWindows()) out.push_back(w->title());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"colour", "palette", "canvas", "overlay", "floating2", "floating",
                                               "normal"}));
  windows[2]->orderFront();  // the first floating window comes back over its peer, still under the rest
  windows[0]->orderFront();  // an ordinary window never rises over a raised one
  EXPECT_EQ(names(), (std::vector<std::string>{"colour", "palette", "canvas", "overlay", "floating", "floating2",
                                               "normal"}));
  windows[3]->setLevel(shielding + 4);  // a level change of a shown window restacks it
  EXPECT_EQ(names().front(), "palette");
}

TEST(Windows, FlagChangesOfAShownWindowDoNotHideIt) {
  Window w(Rect(20, 20, 80, 60), WindowStyleMask::Titled);
  w.orderFront();
  uitest::drain();
  HideCounter counter;
  w.widget()->installEventFilter(&counter);
  w.setIgnoresMouseEvents(true);
  w.setLevel(WindowLevel::Floating);
  w.setStyleMask(WindowStyleMask::Titled | WindowStyleMask::Closable);
  w.setIgnoresMouseEvents(false);
  uitest::drain();
  EXPECT_EQ(counter.hides, 0);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.widget()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w.widget()->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  w.widget()->removeEventFilter(&counter);
}

TEST(Windows, RectsOutsideAHole) {
  const Rect all(0, 0, 100, 80);
  struct Case {
    Rect hole;
    double area;
    size_t pieces;
  } cases[] = {
      {Rect(20, 20, 30, 30), 100 * 80 - 900, 4},  // inside: below, above, left, right
      {Rect(0, 0, 100, 40), 100 * 40, 1},         // the whole bottom half
      {Rect(-10, -10, 50, 50), 100 * 80 - 1600, 2},
      {Rect(200, 200, 10, 10), 100 * 80, 1},      // outside: everything stays
      {Rect(0, 0, 100, 80), 0, 0},
  };
  for (const Case& c : cases) {
    const auto rects = Window::rectsOutside(all, c.hole);
    double area = 0;
    for (const Rect& r : rects) {
      area += r.width() * r.height();
      EXPECT_TRUE(r.intersection(c.hole).isEmpty());
    }
    EXPECT_DOUBLE_EQ(area, c.area);
    EXPECT_EQ(rects.size(), c.pieces);
  }
}

TEST(Windows, DelegateThatReleasesTheWindowWhenAskedToClose) {
  // The camera window's path: windowShouldClose drops the controller that owns the window.
  struct Owner : WindowDelegate {
    std::unique_ptr<Window> window;
    bool windowShouldClose(Window&) override {
      window.reset();
      return true;
    }
  } owner;
  owner.window = std::make_unique<Window>(Rect(0, 0, 60, 40), WindowStyleMask::Titled | WindowStyleMask::Closable);
  owner.window->setDelegate(&owner);
  owner.window->orderFront();
  uitest::drain();
  QWidget* widget = owner.window->widget();
  widget->close();  // the close button: Qt's close event, performClose, the delegate
  EXPECT_EQ(owner.window, nullptr);
  uitest::drain();
}

TEST(Animation, GroupAnimatesBuiltInAndOwnPropertiesThenCompletesOnce) {
  Window w(Rect(0, 0, 200, 100), WindowStyleMask::Borderless);
  auto* veil = w.contentView()->addSubview(std::make_unique<VeilView>(Rect(0, 0, 200, 100)));
  auto* bar = w.contentView()->addSubview(std::make_unique<View>(Rect(0, 0, 20, 20)));
  int completions = 0;
  bool completedInside = false;
  AnimationContext::runAnimationGroup(
      [&](AnimationContext& ctx) {
        ctx.duration = 0.4;  // several steps even on a loaded machine
        veil->animator().setValue("overlayAlpha", 0.1);
        bar->animator().setFrame(Rect(100, 50, 40, 20));
        bar->animator().setAlphaValue(0.0);
        veil->animator().setValue("noSuchKey", 3.0);  // not animatable: ignored by the view
      },
      [&] { ++completions; });
  completedInside = completions > 0;
  EXPECT_FALSE(completedInside);
  ASSERT_TRUE(waitFor([&] { return completions > 0; }));
  uitest::drain(50);
  EXPECT_EQ(completions, 1);
  EXPECT_DOUBLE_EQ(veil->overlayAlpha, 0.1);
  EXPECT_EQ(bar->frame(), Rect(100, 50, 40, 20));
  EXPECT_DOUBLE_EQ(bar->alphaValue(), 0.0);
  // It went there step by step, downwards all the way.
  ASSERT_GE(veil->seen.size(), 2u);
  for (size_t i = 1; i < veil->seen.size(); ++i) EXPECT_LE(veil->seen[i], veil->seen[i - 1]);
  EXPECT_GT(veil->seen.front(), 0.1);
  EXPECT_EQ(detail::runningAnimationCount(), 0);
}

TEST(Animation, ZeroDurationSetsAtOnceAndRemovesAtTheEnd) {
  // The countdown's end: alpha 0 and removal in a group of duration 0, then the recording starts.
  Window w(Rect(0, 0, 100, 100), WindowStyleMask::Borderless);
  auto* ring = w.contentView()->addSubview(std::make_unique<View>(Rect(10, 10, 50, 50)));
  Weak<View> weak(ring);
  bool started = false;
  AnimationContext::runAnimationGroup(
      [&](AnimationContext& ctx) {
        ctx.duration = 0;
        ring->animator().setAlphaValue(0);
        ring->animator().removeFromSuperview();
        EXPECT_DOUBLE_EQ(ring->alphaValue(), 0.0);
        EXPECT_EQ(ring->superview(), w.contentView());
      },
      [&] {
        started = true;
        EXPECT_FALSE(weak && weak->superview());
      });
  EXPECT_FALSE(started);
  uitest::drain();
  EXPECT_TRUE(started);
}

TEST(Animation, ReplacedOrOrphanedAnimationsStillEndTheirGroups) {
  Window w(Rect(0, 0, 100, 100), WindowStyleMask::Borderless);
  auto* a = w.contentView()->addSubview(std::make_unique<VeilView>(Rect(0, 0, 10, 10)));
  auto* b = w.contentView()->addSubview(std::make_unique<VeilView>(Rect(0, 0, 10, 10)));
  int first = 0, second = 0;
  AnimationContext::runAnimationGroup(
      [&](AnimationContext& ctx) {
        ctx.duration = 10;  // would outlast the test: it is taken over and its view dies
        a->animator().setValue("overlayAlpha", 1.0);
        b->animator().setValue("overlayAlpha", 1.0);
      },
      [&] { ++first; });
  AnimationContext::runAnimationGroup(
      [&](AnimationContext& ctx) {
        ctx.duration = 0.05;
        a->animator().setValue("overlayAlpha", 0.0);
      },
      [&] { ++second; });
  delete b->takeFromSuperview().release();
  ASSERT_TRUE(waitFor([&] { return first > 0 && second > 0; }));
  EXPECT_DOUBLE_EQ(a->overlayAlpha, 0.0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST(Animation, LayerTurnsAboutItsAnchor) {
  // A view whose right half is red: turned half a turn about its centre the red is on the left.
  struct HalfRed : View {
    using View::View;
    void drawRect(const Rect&, GraphicsContext& ctx) override {
      ctx.fillRect(Rect(bounds().midX(), 0, bounds().width() / 2, bounds().height()), Color::redColor());
    }
  };
  Window w(Rect(0, 0, 80, 80), WindowStyleMask::Borderless);
  auto* ring = w.contentView()->addSubview(std::make_unique<HalfRed>(Rect(0, 0, 80, 80)));
  Layer* layer = ring->layer();
  auto redAt = [&](Point p) { return uitest::pixel(uitest::render(*ring), *ring, p).red() > 200; };
  EXPECT_TRUE(redAt({70, 40}));
  EXPECT_FALSE(redAt({10, 40}));
  layer->setAnchorPoint({0.5, 0.5});
  layer->setRotation(M_PI);
  EXPECT_TRUE(redAt({10, 40}));
  EXPECT_FALSE(redAt({70, 40}));
  layer->setRotation(M_PI / 2);  // a quarter turn counter-clockwise: the right half goes up
  EXPECT_TRUE(redAt({40, 70}));
  EXPECT_FALSE(redAt({40, 10}));
  layer->setRotation(0);

  int stops = 0;
  bool finished = false;
  BasicAnimation turn = BasicAnimation::rotation(0, 2 * M_PI, 0.1);
  turn.additive = true;
  turn.didStop = [&](bool f) {
    ++stops;
    finished = f;
  };
  layer->addAnimation(turn, "rotateAnimation");
  ASSERT_NE(layer->animationForKey("rotateAnimation"), nullptr);
  ASSERT_TRUE(waitFor([&] { return stops > 0; }));
  EXPECT_TRUE(finished);
  EXPECT_EQ(layer->animationForKey("rotateAnimation"), nullptr);
  EXPECT_DOUBLE_EQ(layer->presentationRotation(), 0.0);

  // Removed before its end it reports so; a layer that dies while turning stops cleanly.
  layer->addAnimation(BasicAnimation::rotation(0, 1, 10), "rotateAnimation");
  layer->removeAnimationForKey("rotateAnimation");
  EXPECT_EQ(stops, 1);
  layer->addAnimation(BasicAnimation::rotation(0, 1, 10), "rotateAnimation");
  delete ring->takeFromSuperview().release();
  uitest::drain(40);
  EXPECT_EQ(detail::runningAnimationCount(), 0);
}

TEST(Responders, LeftPressMakesAnAcceptingViewFirstResponderFirst) {
  struct Field : View {
    using View::View;
    bool accepts = true;
    bool firstAtPress = false;
    bool acceptsFirstResponder() const override { return accepts; }
    void mouseDown(const Event&) override { firstAtPress = window()->firstResponder() == this; }
    void rightMouseDown(const Event&) override {}
  };
  Window w(Rect(0, 0, 200, 100), WindowStyleMask::Titled);
  auto* a = w.contentView()->addSubview(std::make_unique<Field>(Rect(0, 0, 100, 100)));
  auto* b = w.contentView()->addSubview(std::make_unique<Field>(Rect(100, 0, 100, 100)));
  b->accepts = false;
  w.orderFront();
  uitest::click(*a);
  EXPECT_EQ(w.firstResponder(), a);
  EXPECT_TRUE(a->firstAtPress);
  uitest::click(*b);
  EXPECT_EQ(w.firstResponder(), a);  // b does not accept: a stays
  w.makeFirstResponder(nullptr);
  uitest::click(*a, uitest::centerOf(*a), Qt::RightButton);
  EXPECT_EQ(w.firstResponder(), &w);
}

TEST(ScrollViews, ClipViewPostsBoundsChanges) {
  Window w(Rect(0, 0, 100, 100), WindowStyleMask::Titled);
  auto* scroll = w.contentView()->addSubview(std::make_unique<ScrollView>(Rect(0, 0, 100, 100)));
  auto doc = std::make_unique<View>(Rect(0, 0, 100, 400));
  scroll->setDocumentView(std::move(doc));
  int posted = 0;
  auto token = foundation::NotificationCenter::defaultCenter().addObserver(
      ViewBoundsDidChangeNotification, [&](const foundation::Notification&) { ++posted; }, scroll->contentView());
  scroll->contentView()->scrollToPoint(Point{0, 120});
  EXPECT_EQ(posted, 1);
  scroll->contentView()->scrollToPoint(Point{0, 120});  // nothing moved
  EXPECT_EQ(posted, 1);
  scroll->contentView()->postsBoundsChangedNotifications = false;
  scroll->contentView()->scrollToPoint(Point{0, 10});
  EXPECT_EQ(posted, 1);
}

TEST(Windows, MonitorThatDropsTheWindowOnEscape) {
  // An overlay's Escape handler lets go of the overlay's controller, and with it the window.
  auto overlay = std::make_unique<Window>(Rect(0, 0, 100, 100), WindowStyleMask::Borderless);
  overlay->orderFront();
  Window* w = overlay.get();
  const uint64_t token = Event::addLocalMonitorForEventsMatchingMask(
      EventMaskBit::KeyDown | EventMaskBit::LeftMouseDown, [&](const Event& e) -> const Event* {
        if (e.keyCode == 53 || e.type == EventType::LeftMouseDown) overlay.reset();
        return &e;  // the event goes on
      });
  uitest::key(*w, Qt::Key_Escape);
  EXPECT_EQ(overlay, nullptr);
  overlay = std::make_unique<Window>(Rect(0, 0, 100, 100), WindowStyleMask::Borderless);
  overlay->orderFront();
  uitest::click(*overlay->contentView());
  EXPECT_EQ(overlay, nullptr);
  Event::removeMonitor(token);
  uitest::drain();
}

TEST(Windows, WindowThatGoesWhileItsPopUpMenuIsOpen) {
  auto w = std::make_unique<Window>(Rect(0, 0, 200, 100), WindowStyleMask::Titled);
  auto* popUp = w->contentView()->addSubview(std::make_unique<PopUpButton>(Rect(10, 10, 120, 24)));
  popUp->addItemsWithTitles({"one", "two"});
  w->orderFront();
  QTimer::singleShot(100, [&] { w.reset(); });
  uitest::click(*popUp);
  uitest::drain(150);
  EXPECT_EQ(w, nullptr);
}

TEST(Views, RemovedViewOutlivesALoopBegunAfterItsRemoval) {
  // A view removed in a handler and added back after a modal loop: it must still be there.
  Window w(Rect(0, 0, 100, 100), WindowStyleMask::Titled);
  auto* v = w.contentView()->addSubview(std::make_unique<View>(Rect(0, 0, 10, 10)));
  Weak<View> weak(v);
  bool aliveAfterModal = false;
  QEventLoop outer;
  QTimer::singleShot(0, [&] {
    v->removeFromSuperview();
    QEventLoop modal;
    QTimer::singleShot(30, &modal, &QEventLoop::quit);
    modal.exec();
    aliveAfterModal = static_cast<bool>(weak);
    outer.quit();
  });
  outer.exec();
  EXPECT_TRUE(aliveAfterModal);
  // Not added back: it goes once its loop turns again. Added back: it stays.
  uitest::drain();
  EXPECT_FALSE(weak);
  auto* kept = w.contentView()->addSubview(std::make_unique<View>(Rect(0, 0, 10, 10)));
  Weak<View> keptWeak(kept);
  kept->removeFromSuperview();
  w.contentView()->addSubview(kept);
  uitest::drain();
  EXPECT_TRUE(keptWeak);
  EXPECT_EQ(kept->superview(), w.contentView());
}

TEST(Events, DoubleClickIsTwoPressesCountingOneAndTwo) {
  struct Target : View {
    using View::View;
    std::vector<int> counts;
    void mouseDown(const Event& e) override { counts.push_back(e.clickCount); }
  };
  Window w(Rect(0, 0, 100, 100), WindowStyleMask::Titled);
  auto* t = w.contentView()->addSubview(std::make_unique<Target>(Rect(0, 0, 100, 100)));
  w.orderFront();
  std::vector<int> monitored;
  const uint64_t token = Event::addLocalMonitorForEventsMatchingMask(
      EventMaskBit::LeftMouseDown, [&](const Event& e) -> const Event* {
        monitored.push_back(e.clickCount);
        return &e;
      });
  uitest::doubleClick(*t, Point{50, 50});
  Event::removeMonitor(token);
  EXPECT_EQ(monitored, (std::vector<int>{1, 2}));
  EXPECT_EQ(t->counts, (std::vector<int>{1, 2}));
}

TEST(Cursors, SetLeavesCursorRectsWorkingAndDiagonalsExist) {
  struct Hand : View {
    using View::View;
    void resetCursorRects() override { addCursorRect(bounds(), Cursor::pointingHandCursor()); }
  };
  Window w(Rect(0, 0, 200, 100), WindowStyleMask::Titled);
  w.contentView()->addSubview(std::make_unique<Hand>(Rect(100, 0, 100, 100)));
  w.orderFront();
  Cursor::crosshairCursor().set();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "set() must not cover every cursor rectangle";
  EXPECT_EQ(w.widget()->cursor().shape(), Qt::CrossCursor);
  uitest::hover(w, Point{20, 50});
  EXPECT_EQ(w.widget()->cursor().shape(), Qt::CrossCursor) << "moving outside any rectangle keeps the set cursor";
  uitest::hover(w, Point{150, 50});
  EXPECT_EQ(w.widget()->cursor().shape(), Qt::PointingHandCursor);
  w.disableCursorRects();
  uitest::hover(w, Point{20, 50});
  uitest::hover(w, Point{150, 50});
  EXPECT_EQ(w.widget()->cursor().shape(), Qt::ArrowCursor);
  w.enableCursorRects();
  uitest::hover(w, Point{150, 50});
  EXPECT_EQ(w.widget()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(Cursor::resizeNorthEastSouthWestCursor().toQCursor().shape(), Qt::SizeBDiagCursor);
  EXPECT_EQ(Cursor::resizeNorthWestSouthEastCursor().toQCursor().shape(), Qt::SizeFDiagCursor);

  // An image cursor is drawn at the screens' density and built once.
  QImage red(32, 32, QImage::Format_ARGB32_Premultiplied);
  red.fill(Qt::red);
  Cursor custom(Image::fromQImage(red, 2.0), Point{8, 8});  // 16 x 16 points
  const QCursor q = custom.toQCursor();
  EXPECT_DOUBLE_EQ(q.pixmap().devicePixelRatio(), std::max(1.0, qGuiApp->devicePixelRatio()));
  EXPECT_EQ(q.pixmap().width(), static_cast<int>(16 * q.pixmap().devicePixelRatio()));
  EXPECT_EQ(custom.toQCursor().pixmap().cacheKey(), q.pixmap().cacheKey());
  EXPECT_EQ(q.hotSpot(), QPoint(8, 8));
}

TEST(Views, InsertedSubviewsStackInTheirOrderWithoutMovingTheOthers) {
  View parent(Rect(0, 0, 100, 100));
  std::vector<View*> v;
  for (int i = 0; i < 3; ++i) v.push_back(parent.addSubview(std::make_unique<View>(Rect(0, 0, 10, 10))));
  View* below = parent.addSubview(std::make_unique<View>(Rect(0, 0, 10, 10)), WindowOrderingMode::Below, v[1]);
  View* bottom = parent.addSubview(std::make_unique<View>(Rect(0, 0, 10, 10)), WindowOrderingMode::Below);
  parent.addSubview(v[0]);  // already there: to the top
  const std::vector<View*> expected{bottom, below, v[1], v[2], v[0]};
  EXPECT_EQ(parent.subviews(), expected);
  std::vector<QWidget*> widgets;
  for (QObject* o : parent.widget()->children())
    if (auto* w = qobject_cast<QWidget*>(o)) widgets.push_back(w);
  ASSERT_EQ(widgets.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(widgets[i], expected[i]->widget()) << i;
}

TEST(Tracking, EntersExitsAcrossOverlapsHidingAndRemoval) {
  struct Cell : View {
    explicit Cell(const Rect& r) : View(r) {
      addTrackingArea(std::make_shared<TrackingArea>(bounds(), TrackingArea::MouseEnteredAndExited |
                                                                   TrackingArea::ActiveAlways, this));
    }
    int in = 0, out = 0;
    void mouseEntered(const Event&) override { ++in; }
    void mouseExited(const Event&) override { ++out; }
  };
  Window w(Rect(0, 0, 200, 100), WindowStyleMask::Titled);
  auto* under = w.contentView()->addSubview(std::make_unique<Cell>(Rect(0, 0, 100, 100)));
  auto* over = w.contentView()->addSubview(std::make_unique<Cell>(Rect(50, 0, 100, 100)));  // overlaps it
  auto* inner = over->addSubview(std::make_unique<Cell>(Rect(10, 10, 20, 20)));
  w.orderFront();
  uitest::hover(w, Point{70, 50});  // in both siblings, outside the inner cell
  EXPECT_EQ(under->in, 1);
  EXPECT_EQ(over->in, 1);
  EXPECT_EQ(inner->in, 0);
  uitest::hover(w, Point{65, 15});  // into the inner cell (over's 15, 15)
  EXPECT_EQ(inner->in, 1);
  over->setHidden(true);  // the pointer's views go away: the next move exits them
  uitest::hover(w, Point{66, 15});
  EXPECT_EQ(over->out, 1);
  EXPECT_EQ(inner->out, 1);
  EXPECT_EQ(under->out, 0);
  over->setHidden(false);
  uitest::hover(w, Point{65, 15});
  EXPECT_EQ(over->in, 2);
  delete over->takeFromSuperview().release();  // removed views get no exit and leave nothing behind
  uitest::hover(w, Point{180, 50});
  EXPECT_EQ(under->out, 1);
  uitest::leave(w);
  EXPECT_EQ(under->out, 1);
}

TEST(Views, AMovingShapeRepaintsWhereItWasAndWhereItIs) {
  struct PaintLog : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  };
  Window w(Rect(0, 0, 800, 600), WindowStyleMask::Borderless);
  View* canvas = w.contentView();
  auto shape = std::make_shared<ShapeLayer>();
  BezierPath p = BezierPath::bezierPathWithRect(Rect(100, 100, 10, 10));
  shape->setPath(p);
  canvas->layer()->addSublayer(shape);
  w.orderFront();
  uitest::drain();
  PaintLog log;
  canvas->widget()->installEventFilter(&log);
  shape->setPath(BezierPath::bezierPathWithRect(Rect(130, 100, 10, 10)));
  uitest::drain(50);
  canvas->widget()->removeEventFilter(&log);
  const QRect r = log.painted.boundingRect();
  ASSERT_FALSE(r.isEmpty());
  EXPECT_LT(r.width(), 60);
  EXPECT_LT(r.height(), 30);
  EXPECT_TRUE(r.contains(QPoint(105, 600 - 105)));  // where it was (Qt's y runs down)
  EXPECT_TRUE(r.contains(QPoint(135, 600 - 105)));  // where it is
}
