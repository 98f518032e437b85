// Cost of one mouse move over an area overlay (1920 x 1080) while the magnifier is shown: the move delivered to
// the overlay window, the hover snap that moves the selection, and the repaint with the magnifier step (loupe
// crop, enlargement, colour line, cross). Beside it the same move with the window source, where the
// magnifier is off, and the repaint alone with and without it. On the X display when there is one.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/QVRecordManager.h"
#include "platform/ui/Application.h"
#include "selection/QVClipView.h"
#include "selection/QVClipWindow.h"
#include "state/AppDelegate.h"

using Clock = std::chrono::steady_clock;

namespace {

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

// Snaps the selection to one of two window rectangles on every hover, as the region controller does.
struct Owner : QVClipViewDelegate {
  QVClipView* view = nullptr;
  int n = 0;
  bool respondsToClipViewMouseMoved() const override { return true; }
  void clipViewMouseMoved(const ui::Event*) override {
    view->setFrameForContentView((n++ % 2) ? ui::Rect(120, 80, 800, 600) : ui::Rect(121, 80, 800, 600));
  }
};

// A desktop-like snapshot: bands of colour.
windowserver::Image pattern() {
  windowserver::Image img;
  img.width = 1920;
  img.height = 1080;
  img.bytesPerRow = 1920 * 4;
  img.data.resize(img.bytesPerRow * 1080);
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) {
      uint8_t* p = img.data.data() + img.bytesPerRow * y + 4 * x;
      p[0] = static_cast<uint8_t>(x * 7);
      p[1] = static_cast<uint8_t>(y * 3);
      p[2] = static_cast<uint8_t>((x ^ y) & 0xff);
      p[3] = 255;
    }
  return img;
}

struct Cost {
  double move = 0;     // the whole mouse path
  double repaint = 0;  // the repaint alone
};

Cost costs(unsigned long source) {
  AppDelegate::sharedInstance()->recordManager()->recordVideoType = source;
  QVClipWindow window(ui::Rect(0, 0, 1920, 1080), ui::WindowStyleMask::NonactivatingPanel);
  auto owned = std::make_unique<QVClipView>(ui::Rect(0, 0, 1920, 1080), 1);
  QVClipView* view = owned.get();
  Owner owner;
  owner.view = view;
  view->delegate = &owner;
  window.setContentView(std::move(owned));
  view->showClipViewWithFrame(ui::Rect(0, 0, 1920, 1080), nullptr);
  view->setScreenImageRef(pattern());
  window.orderFront();
  QCoreApplication::processEvents();
  QWindow* qw = window.widget()->windowHandle();
  int step = 0;
  Cost c;
  c.move = usPerCall(60, [&] {
    const double x = 600 + (step++ % 40);
    QMouseEvent e(QEvent::MouseMove, QPointF(x, 500), qw->mapToGlobal(QPointF(x, 500)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(qw, &e);
    QCoreApplication::processEvents();
  });
  c.repaint = usPerCall(60, [&] {
    view->setNeedsDisplay();
    QCoreApplication::processEvents();
  });
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::Application app(argc, argv, "bench-magnifier");
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
  const Cost shown = costs(QVRecordVideoTypeArea);
  const Cost off = costs(QVRecordVideoTypeWindow);
  std::printf("mouse move, magnifier shown (area):   %9.2f us\n", shown.move);
  std::printf("mouse move, magnifier off (window):   %9.2f us\n", off.move);
  std::printf("repaint, magnifier shown:             %9.2f us\n", shown.repaint);
  std::printf("repaint, magnifier off:               %9.2f us\n", off.repaint);
  return 0;
}
