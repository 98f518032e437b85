// Costs of the ui layer's hot paths: one mouse move over a window of 200 views with tracking areas, one frame
// change of a crop-border-like view whose handles track the mouse, filling a view with 500 subviews, and a
// one-handle repaint request. On the X display when there is one (pointer queries are real round trips),
// offscreen otherwise.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace ui;
using Clock = std::chrono::steady_clock;

namespace {

// Best round's mean in microseconds per call: the least disturbed by other work on the machine.
template <typename F>
double usPerCall(int perRound, F&& f) {
  for (int i = 0; i < perRound / 10 + 1; ++i) f();
  double best = 1e18;
  for (int r = 0; r < 5; ++r) {
    const auto t0 = Clock::now();
    for (int i = 0; i < perRound; ++i) f();
    best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / perRound);
  }
  return best;
}

// A button-like view: hover area over its bounds and a cursor rectangle.
class Cell : public View {
 public:
  explicit Cell(const Rect& r) : View(r) {
    addTrackingArea(std::make_shared<TrackingArea>(
        bounds(), TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways, this));
  }
  int entered = 0;
  void mouseEntered(const Event&) override { ++entered; }
  void resetCursorRects() override { addCursorRect(bounds(), Cursor::pointingHandCursor()); }
};

// Eight handles that rebuild their areas on every geometry change, as a crop border does.
class Handle : public View {
 public:
  using View::View;
  void updateTrackingAreas() override {
    if (area_) removeTrackingArea(area_.get());
    area_ = std::make_shared<TrackingArea>(bounds(), TrackingArea::MouseEnteredAndExited |
                                                         TrackingArea::ActiveAlways | TrackingArea::CursorUpdate,
                                           this);
    addTrackingArea(area_);
  }

 private:
  std::shared_ptr<TrackingArea> area_;
};

void sendMove(QWindow* qw, double x, double y) {
  QMouseEvent e(QEvent::MouseMove, QPointF(x, y), qw->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
  QCoreApplication::sendEvent(qw, &e);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application app(argc, argv, "bench-ui");
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

  // 200 views: a 20 x 10 grid of cells, each inside a row view, inside the content view (depth 4).
  Window w(Rect(100, 100, 800, 400), WindowStyleMask::Titled);
  for (int row = 0; row < 10; ++row) {
    View* r = w.contentView()->addSubview(std::make_unique<View>(Rect(0, row * 40, 800, 40)));
    for (int col = 0; col < 19; ++col) r->addSubview(std::make_unique<Cell>(Rect(col * 40 + 2, 2, 36, 36)));
  }
  w.orderFront();
  QCoreApplication::processEvents();
  w.widget()->winId();
  QWindow* qw = w.widget()->windowHandle();
  int step = 0;
  const double move = usPerCall(2000, [&] {
    // Across the grid: every other move enters a new cell.
    const int i = step++ % 190;
    sendMove(qw, (i % 19) * 40 + 10 + (step % 2) * 15, (i / 19) * 40 + 20);
  });
  std::printf("mouse move over 200 views:          %9.2f us\n", move);

  // A crop border: a view with eight handles, moved one point per hover step.
  auto* border = w.contentView()->addSubview(std::make_unique<View>(Rect(300, 100, 200, 150)));
  for (int i = 0; i < 8; ++i) border->addSubview(std::make_unique<Handle>(Rect((i % 3) * 95, (i / 3) * 70, 10, 10)));
  int shift = 0;
  const double frame = usPerCall(500, [&] { border->setFrameOrigin(Point{300.0 + (shift++ % 2), 100}); });
  std::printf("crop border frame change (8 areas): %9.2f us\n", frame);

  // Filling a list: 500 rows added one after the other.
  const double fill = usPerCall(3, [&] {
    View list(Rect(0, 0, 300, 500 * 20));
    for (int i = 0; i < 500; ++i) list.addSubview(std::make_unique<View>(Rect(0, i * 20, 300, 20)));
  });
  std::printf("add 500 subviews:                   %9.2f us\n", fill);

  // A hover step on a full-screen overlay asks for the old and the new handle rectangles only.
  Window overlay(Rect(0, 0, 1920, 1080), WindowStyleMask::Borderless);
  overlay.orderFront();
  QCoreApplication::processEvents();
  View* canvas = overlay.contentView();
  canvas->setWantsLayer(true);
  canvas->layer()->setBackgroundColor(Color(0, 0, 0, 0.4));
  int k = 0;
  const double whole = usPerCall(20, [&] {
    canvas->setNeedsDisplay(true);
    QCoreApplication::processEvents();
  });
  const double part = usPerCall(20, [&] {
    canvas->setNeedsDisplayInRect(Rect(500 + (k++ % 2) * 20, 500, 12, 12));
    QCoreApplication::processEvents();
  });
  std::printf("overlay repaint, whole 1920x1080:   %9.2f us\n", whole);
  std::printf("overlay repaint, 12x12 dirty rect:  %9.2f us\n", part);
  return 0;
}
