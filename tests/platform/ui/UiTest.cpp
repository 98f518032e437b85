#include "UiTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>

#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#ifndef SCREENTAKE_BUILD_DIR
#define SCREENTAKE_BUILD_DIR "."
#endif

namespace uitest {
namespace {

std::unique_ptr<ui::Application>& appStore() {
  static std::unique_ptr<ui::Application> app;
  return app;
}

QWindow* qwindow(const ui::View& v) {
  ui::Window* w = v.window();
  if (!w) return nullptr;
  w->widget()->winId();  // the window exists on the display
  return w->widget()->windowHandle();
}

QPointF qtPoint(const ui::Window& w, ui::Point p) { return QPointF(p.x, w.frame().size.height - p.y); }

// Synthetic input waits here and is sent one event per timer tick: a press that a control tracks in a loop of
// its own gets the rest of the sequence from inside that loop, as input from the display would come.
// Qt's events of one pointing device share their point: each is made only when it is sent.
struct Pending {
  QPointer<QWindow> window;
  QEvent::Type type;
  QPointF local;
  Qt::MouseButton button;
  Qt::MouseButtons held;
  Qt::KeyboardModifiers modifiers;
};
std::deque<Pending>& queue() {
  static std::deque<Pending> q;
  return q;
}

void deliverNext() {
  if (queue().empty()) return;
  Pending p = std::move(queue().front());
  queue().pop_front();
  if (!queue().empty()) QTimer::singleShot(0, [] { deliverNext(); });
  if (!p.window) return;
  QMouseEvent e(p.type, p.local, p.window->mapToGlobal(p.local), p.button, p.held, p.modifiers);
  QCoreApplication::sendEvent(p.window, &e);
}

void post(ui::View& v, QEvent::Type type, ui::Point p, Qt::MouseButton b, Qt::MouseButtons held,
          Qt::KeyboardModifiers m) {
  QWindow* qw = qwindow(v);
  ASSERT_NE(qw, nullptr) << "the view is in no window";
  const QPointF local = qtPoint(*v.window(), windowPoint(v, p));
  const bool start = queue().empty();
  queue().push_back({qw, type, local, b, held, m});
  if (start) QTimer::singleShot(0, [] { deliverNext(); });
}

}  // namespace

void ensureApplication() {
  if (appStore()) return;
  static int argc = 1;
  static char name[] = "screentake-test";
  static char* argv[] = {name, nullptr};
  appStore() = std::make_unique<ui::Application>(argc, argv);
}

void drain(int ms) {
  QElapsedTimer t;
  t.start();
  while (!queue().empty() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  do {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (t.elapsed() < ms);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ui::Point windowPoint(const ui::View& v, ui::Point inView) { return v.convertPointToView(inView, nullptr); }

ui::Point centerOf(const ui::View& v) { return ui::Point{v.bounds().midX(), v.bounds().midY()}; }

void press(ui::View& v, ui::Point p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
  post(v, QEvent::MouseButtonPress, p, b, b, m);
}

void drag(ui::View& v, ui::Point p, Qt::MouseButton b) { post(v, QEvent::MouseMove, p, Qt::NoButton, b, Qt::NoModifier); }

void release(ui::View& v, ui::Point p, Qt::MouseButton b) {
  post(v, QEvent::MouseButtonRelease, p, b, Qt::NoButton, Qt::NoModifier);
}

void click(ui::View& v, ui::Point p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
  press(v, p, b, m);
  release(v, p, b);
  drain();
}

void click(ui::View& v) { click(v, centerOf(v)); }

void doubleClick(ui::View& v, ui::Point p) {
  // As Qt hands a double click to widgets: the second press comes as a double-click event.
  press(v, p);
  release(v, p);
  post(v, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  release(v, p);
  drain();
}

void hover(ui::Window& w, ui::Point inWindow) {
  w.widget()->winId();
  QWindow* qw = w.widget()->windowHandle();
  const QPointF local = qtPoint(w, inWindow);
  QMouseEvent e(QEvent::MouseMove, local, qw->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(qw, &e);
}

void hover(ui::View& v, ui::Point inView) { hover(*v.window(), windowPoint(v, inView)); }

void leave(ui::Window& w) {
  w.widget()->winId();
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(w.widget()->windowHandle(), &e);
}

void key(ui::Window& w, int qtKey, Qt::KeyboardModifiers m, const std::string& text) {
  w.widget()->winId();
  QWindow* qw = w.widget()->windowHandle();
  QKeyEvent down(QEvent::KeyPress, qtKey, m, QString::fromStdString(text));
  QCoreApplication::sendEvent(qw, &down);
  QKeyEvent up(QEvent::KeyRelease, qtKey, m, QString::fromStdString(text));
  QCoreApplication::sendEvent(qw, &up);
}

QImage render(ui::View& v) {
  drain();
  QWidget* w = v.widget();
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
  p.end();
  return img;
}

QImage render(ui::Window& win) {
  drain();
  QWidget* w = win.widget();
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  w->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  p.end();
  return img;
}

QColor pixel(const QImage& image, const ui::View& v, ui::Point p) {
  // The view's own point in its widget's pixels.
  const ui::Rect b = v.bounds();
  const double x = p.x - b.origin.x;
  const double y = v.isFlipped() ? p.y - b.origin.y : b.size.height - (p.y - b.origin.y);
  return image.pixelColor(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(std::min(y, b.size.height - 1))));
}

std::string savePng(const QImage& image, const std::string& relative) {
  const std::filesystem::path path = std::filesystem::path(SCREENTAKE_BUILD_DIR) / relative;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  image.save(QString::fromStdString(path.string()), "PNG");
  return path.string();
}

namespace {

// The application exists before any test runs.
struct Environment : ::testing::Environment {
  void SetUp() override { ensureApplication(); }
  void TearDown() override {
    drain();
    appStore().reset();
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

}  // namespace uitest
