// Windows on a real X display: stacking by level, overlays and the keyboard, Shape regions, the compositor.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "UiTest.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/WindowSystem.h"
#include "platform/windowserver/WindowServer.h"
#include "support/TestEnv.h"

using namespace ui;

namespace {

template <class F>
bool waitFor(F done, int limitMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) uitest::drain(10);
  return done();
}

std::unique_ptr<Window> coloured(const Rect& frame, const Color& c, int level = WindowLevel::Normal) {
  auto w = std::make_unique<Window>(frame, WindowStyleMask::Borderless);
  w->setBackgroundColor(c);
  w->setLevel(level);
  return w;
}

uint64_t xid(const Window& w) { return w.windowNumber(); }

// The place of each window in the server's stacking order, bottom first.
std::vector<long> stackIndexes(const std::vector<Window*>& windows) {
  const auto order = x11::stackingOrder();
  std::vector<long> out;
  for (Window* w : windows) {
    auto it = std::find(order.begin(), order.end(), xid(*w));
    out.push_back(it == order.end() ? -1 : static_cast<long>(it - order.begin()));
  }
  return out;
}

class Focusable : public Panel {
 public:
  using Panel::Panel;
  bool canBecomeKeyWindow() const override { return true; }
  std::vector<uint16_t> keys;
  void keyDown(const Event& e) override { keys.push_back(e.keyCode); }
};

}  // namespace

TEST(X11Windows, CompositorIsSeenAndDecidesTranslucency) {
  testenv::requireX11();
  ASSERT_TRUE(x11::available());
  // The test environment runs a compositing manager.
  EXPECT_TRUE(Window::compositingManagerRunning());
  Window w(Rect(0, 0, 10, 10), WindowStyleMask::Borderless);
  EXPECT_TRUE(w.widget()->testAttribute(Qt::WA_TranslucentBackground));
}

TEST(X11Windows, RaisedWindowsStackByLevelOnTheServer) {
  testenv::requireX11();
  auto normal = coloured(Rect(0, 0, 50, 50), Color::whiteColor());
  auto overlay = coloured(Rect(0, 0, 50, 50), Color::whiteColor(), 1020);
  auto floating = coloured(Rect(0, 0, 50, 50), Color::whiteColor(), WindowLevel::Floating);
  auto palette = coloured(Rect(0, 0, 50, 50), Color::whiteColor(), WindowLevel::Shielding + 2);
  // The drawing canvas over the screen lies above the region overlay, which was shown after it.
  auto canvas = coloured(Rect(0, 0, 50, 50), Color::whiteColor(), WindowLevel::Shielding);
  canvas->orderFront();
  overlay->orderFront();
  palette->orderFront();
  floating->orderFront();
  normal->orderFront();  // shown last, still below every raised window
  const std::vector<Window*> ascending{normal.get(), floating.get(), overlay.get(), canvas.get(), palette.get()};
  ASSERT_TRUE(waitFor([&] {
    auto idx = stackIndexes(ascending);
    return std::find(idx.begin(), idx.end(), -1) == idx.end() && std::is_sorted(idx.begin(), idx.end());
  })) << "stacking order does not follow the levels";
}

TEST(X11Windows, OverlayTakesTheKeyboardAndGivesItBack) {
  testenv::requireX11();
  auto main = coloured(Rect(100, 100, 200, 150), Color::whiteColor());
  main->makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return x11::inputFocus() == xid(*main); })) << "the ordinary window got no focus";

  Focusable overlay(Rect(0, 0, 400, 300), WindowStyleMask::Borderless);
  overlay.setBypassesWindowManager(true);
  overlay.setLevel(1020);
  overlay.makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return x11::inputFocus() == xid(overlay) && overlay.isKeyWindow(); }));
  ASSERT_TRUE(testenv::xdotool({"key", "Escape"}));
  ASSERT_TRUE(waitFor([&] { return !overlay.keys.empty(); })) << "the overlay's key never arrived";
  EXPECT_EQ(overlay.keys.front(), 53);

  overlay.orderOut();
  EXPECT_TRUE(waitFor([&] { return x11::inputFocus() == xid(*main); })) << "the keyboard was not given back";
}

TEST(X11Windows, NonactivatingPanelBecomesKeyOnlyWhenItSaysSo) {
  testenv::requireX11();
  auto main = coloured(Rect(100, 100, 200, 150), Color::whiteColor());
  main->makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return x11::inputFocus() == xid(*main); }));

  Panel plain(Rect(350, 100, 80, 80), WindowStyleMask::NonactivatingPanel);
  plain.orderFront();
  plain.makeKeyWindow();
  Focusable keyable(Rect(450, 100, 80, 80), WindowStyleMask::NonactivatingPanel);
  keyable.orderFront();
  uitest::drain(200);
  EXPECT_EQ(x11::inputFocus(), xid(*main)) << "showing a non-activating panel took the focus";
  keyable.makeKeyWindow();
  EXPECT_TRUE(waitFor([&] { return x11::inputFocus() == xid(keyable); }));
}

TEST(X11Windows, ShapeHoleIsSeenThroughByTheScreenGrabAndInputRegionIsSet) {
  testenv::requireX11();
  auto w = coloured(Rect(100, 100, 200, 200), Color::redColor(), 1020);
  w->setBypassesWindowManager(true);
  w->orderFront();
  // A 100x100 hole in the middle of the window.
  w->setShapeRegion(Window::rectsOutside(Rect(0, 0, 200, 200), Rect(50, 50, 100, 100)));
  w->setInputRegion({Rect(0, 0, 200, 20)});
  // The window's top left on the root, in pixels (x, y down); points inside it are measured from there.
  const QPoint origin = w->widget()->geometry().topLeft();
  auto redAt = [&](double x, double y) {
    const auto img = windowserver::imageOfScreenRect(windowserver::Rect{origin.x() + x, origin.y() + y, 1, 1});
    if (img.isNull()) return false;
    const uint32_t p = img.pixel(0, 0);
    return ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 60 && (p & 0xff) < 60;
  };
  ASSERT_TRUE(waitFor([&] { return redAt(10, 10) && !redAt(100, 100); }))
      << "the grab should show the window at its edge and what lies below in the hole";
  const auto input = x11::shapeRectangles(xid(*w), x11::ShapeKind::Input);
  ASSERT_EQ(input.size(), 1u);
  EXPECT_EQ(input[0].y, 180);  // the bottom strip of the window, in X's top-left pixels
  EXPECT_EQ(input[0].height, 20);

  // Ignoring the mouse empties the input shape in place; giving it back restores the region.
  w->setIgnoresMouseEvents(true);
  EXPECT_TRUE(x11::shapeRectangles(xid(*w), x11::ShapeKind::Input).empty());
  EXPECT_TRUE(w->isVisible());
  w->setIgnoresMouseEvents(false);
  EXPECT_EQ(x11::shapeRectangles(xid(*w), x11::ShapeKind::Input).size(), 1u);
  w->clearShapeRegion();
  EXPECT_TRUE(waitFor([&] { return redAt(100, 100); }));
}

// Real clicks from the display: a double click is two presses counting 1 and 2 (the second one reaches the
// view as a press, with its release), a triple click 1, 2, 3; clicks are counted by when they happened, so two
// clicks 0.55 s apart that a busy main loop handles back to back are two single clicks.
TEST(X11Windows, RealClicksCountUpByTheirOwnTime) {
  testenv::requireX11();
  struct Target : View {
    using View::View;
    std::vector<int> downs;
    int ups = 0;
    void mouseDown(const Event& e) override { downs.push_back(e.clickCount); }
    void mouseUp(const Event&) override { ++ups; }
  };
  auto w = coloured(Rect(300, 300, 200, 150), Color::whiteColor());
  auto* t = w->contentView()->addSubview(std::make_unique<Target>(Rect(0, 0, 200, 150)));
  w->makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return w->isVisible() && xid(*w) != 0; }));
  uitest::drain(200);
  const QPoint centre = w->widget()->mapToGlobal(QPoint(100, 75));
  ASSERT_TRUE(testenv::movePointer(centre.x(), centre.y()));
  uitest::drain(100);
  struct Case {
    std::vector<std::string> clicks;
    std::vector<int> downs;
  } cases[] = {
      {{"click", "--repeat", "2", "--delay", "80", "1"}, {1, 2}},
      {{"click", "--repeat", "3", "--delay", "80", "1"}, {1, 2, 3}},
      // The main loop waits for xdotool: both clicks are handled after the second one.
      {{"click", "1", "sleep", "0.55", "click", "1"}, {1, 1}},
  };
  for (const Case& c : cases) {
    t->downs.clear();
    t->ups = 0;
    ASSERT_TRUE(testenv::xdotool(c.clicks));
    waitFor([&] {
      uitest::drain(20);
      return t->ups >= static_cast<int>(c.downs.size());
    });
    uitest::drain(100);
    EXPECT_EQ(t->downs, c.downs) << c.clicks.size();
    EXPECT_EQ(t->ups, static_cast<int>(c.downs.size()));
    uitest::drain(700);  // the next case starts a click of its own
  }
}

// Bringing the application forward (a second launch) raises its key window below the raised levels.
TEST(X11Windows, BringingTheApplicationForwardKeepsTheLevels) {
  testenv::requireX11();
  auto normal = coloured(Rect(0, 0, 50, 50), Color::whiteColor());
  auto overlay = coloured(Rect(0, 0, 50, 50), Color::whiteColor(), 1020);
  normal->makeKeyAndOrderFront();
  overlay->orderFront();
  const std::vector<Window*> ascending{normal.get(), overlay.get()};
  auto inOrder = [&] {
    auto idx = stackIndexes(ascending);
    return std::find(idx.begin(), idx.end(), -1) == idx.end() && std::is_sorted(idx.begin(), idx.end());
  };
  ASSERT_TRUE(waitFor([&] { return inOrder() && normal->isKeyWindow(); }));
  Application::shared()->activateIgnoringOtherApps(true);
  uitest::drain(300);
  EXPECT_TRUE(waitFor(inOrder)) << "the key window was raised above the overlay";
}
