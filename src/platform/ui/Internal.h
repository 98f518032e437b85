#pragma once
// The layer's Qt side, private to src/platform/ui.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "Event.h"
#include "Geometry.h"

class QMouseEvent;
class QKeyEvent;
class QWheelEvent;
class QWindow;

namespace ui {

class View;
class Window;

namespace detail {

// How deep the layer is inside Qt's delivery of an input or window event. A widget whose view or window dies
// inside one is deleted once the event is over (Qt touches the receiver after the handler returns).
extern int g_eventDepth;
struct EventScope {
  EventScope() { ++g_eventDepth; }
  ~EventScope() { --g_eventDepth; }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;
};
// The click count of the press being delivered: 2 for the second press of a double click, and so on. The
// application's input filter counts; the views take it from here.
extern int g_pressClickCount;
// Counts the presses the input filter saw, and the last of them a view was given: from a real display Qt hands
// widgets the second press of a double click as its double-click event only, which then stands for the press.
extern uint64_t g_pressSerial;
extern uint64_t g_pressDelivered;

// Hides and deletes a widget whose view or window is gone: at once, or after the current event.
void disposeWidget(QWidget* w);

// The widget of a view: paints it and hands mouse input to it.
class ViewWidget : public QWidget {
 public:
  explicit ViewWidget(View* view);
  View* view() const { return view_; }
  void detachView() { view_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  // A press (clickCount 1) or a double click (2) as a mouse-down of the view.
  void pressOrDoubleClick(QMouseEvent* e, int clickCount);
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;

 private:
  View* view_;
};

// The top-level widget of a window.
class WindowWidget : public QWidget {
 public:
  explicit WindowWidget(Window* window);
  Window* window() const { return window_; }
  void detachWindow() { window_ = nullptr; }
  bool suppressGeometry = false;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void closeEvent(QCloseEvent*) override;
  bool event(QEvent*) override;

 private:
  Window* window_;
};

// A view that shows a Qt widget of the layer's own (the panels' pickers) over its whole bounds.
class NativeHostView;

// Building the layer's events from Qt's and delivering them.
class Dispatch {
 public:
  static uint64_t modifiersFromQt(Qt::KeyboardModifiers m);
  static Event mouseEvent(EventType type, QWidget* widget, const QPointF& localPos, Qt::KeyboardModifiers mods,
                          int clickCount, int button);
  static Event keyEvent(const QKeyEvent& e);
  static Window* windowOfWidget(const QWidget* w);
  static Window* windowOfQWindow(const QWindow* w);
  static void mouseEventForView(View* view, QMouseEvent* e, EventType type, int clickCount);
  static double now();
};

// Runs `fn` on the next turn of the main loop.
void postToMainLoop(std::function<void()> fn);

// Points ↔ Qt pixels of widget geometry.
QRect toQRect(const Rect& r);
QRectF toQRectF(const Rect& r);

}  // namespace detail
}  // namespace ui
