#include "Internal.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>
#include <cmath>

#include "Application.h"
#include "KeyCodes.h"
#include "Screen.h"
#include "TextField.h"
#include "View.h"
#include "Window.h"
#include "x11/WindowSystem.h"

namespace ui::detail {

int g_eventDepth = 0;
int g_pressClickCount = 1;
uint64_t g_pressSerial = 0;
uint64_t g_pressDelivered = 0;

void disposeWidget(QWidget* w) {
  if (!w) return;
  w->hide();
  if (g_eventDepth > 0) {
    w->setParent(nullptr);
    w->deleteLater();
  } else {
    delete w;
  }
}

void postToMainLoop(std::function<void()> fn) {
  QObject* ctx = QCoreApplication::instance();
  if (!ctx) return;
  QMetaObject::invokeMethod(ctx, std::move(fn), Qt::QueuedConnection);
}

QRect toQRect(const Rect& r) {
  const int x = static_cast<int>(std::lround(r.minX())), y = static_cast<int>(std::lround(r.minY()));
  return QRect(x, y, static_cast<int>(std::lround(r.maxX())) - x, static_cast<int>(std::lround(r.maxY())) - y);
}

QRectF toQRectF(const Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }

// ---------------------------------------------------------------- Dispatch

double Dispatch::now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

uint64_t Dispatch::modifiersFromQt(Qt::KeyboardModifiers m) {
  uint64_t f = 0;
  if (m & Qt::ShiftModifier) f |= ModifierFlag::Shift;
  if (m & Qt::ControlModifier) f |= ModifierFlag::Command;
  if (m & Qt::AltModifier) f |= ModifierFlag::Option;
  if (m & Qt::MetaModifier) f |= ModifierFlag::Control;
  if (m & Qt::KeypadModifier) f |= ModifierFlag::NumericPad;
  return f;
}

Window* Dispatch::windowOfWidget(const QWidget* w) {
  if (!w) return nullptr;
  const auto* top = dynamic_cast<const WindowWidget*>(w->window());
  return top ? top->window() : nullptr;
}

Window* Dispatch::windowOfQWindow(const QWindow* w) {
  if (!w) return nullptr;
  for (Window* win : Application::shared() ? Application::shared()->windows() : std::vector<Window*>{})
    if (win->widget()->windowHandle() == w) return win;
  return nullptr;
}

Event Dispatch::mouseEvent(EventType type, QWidget* widget, const QPointF& localPos, Qt::KeyboardModifiers mods,
                           int clickCount, int button) {
  Event e;
  e.type = type;
  e.timestamp = now();
  e.modifierFlags = modifiersFromQt(mods);
  e.clickCount = clickCount;
  e.buttonNumber = button;
  QWidget* top = widget->window();
  e.window = windowOfWidget(widget);
  const QPointF p = widget->mapTo(top, localPos);
  if (e.window)
    e.locationInWindow = Point{p.x(), top->height() - p.y()};
  else
    e.locationInWindow = Screen::pointFromQt(widget->mapToGlobal(localPos));
  return e;
}

Event Dispatch::keyEvent(const QKeyEvent& k) {
  Event e;
  e.type = k.type() == QEvent::KeyRelease ? EventType::KeyUp : EventType::KeyDown;
  e.timestamp = now();
  e.modifierFlags = modifiersFromQt(k.modifiers());
  e.isARepeat = k.isAutoRepeat();
  e.serverTime = static_cast<uint32_t>(k.timestamp());
  e.nativeKeyCode = k.nativeScanCode();
  uint16_t code = e.nativeKeyCode ? keyCodeFromX11(e.nativeKeyCode) : KeyCode::Unknown;
  if (code == KeyCode::Unknown) code = keyCodeFromQtKey(k.key(), k.modifiers() & Qt::KeypadModifier);
  e.keyCode = code;
  e.characters = k.text().toStdString();
  // Without modifiers but Shift: letters and digits from the key itself, else what was typed.
  const int key = k.key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    char c = static_cast<char>('a' + (key - Qt::Key_A));
    if (k.modifiers() & Qt::ShiftModifier) c = static_cast<char>(c - 'a' + 'A');
    e.charactersIgnoringModifiers = std::string(1, c);
  } else if (key >= 0x20 && key < 0x7f) {
    e.charactersIgnoringModifiers = std::string(1, static_cast<char>(key));
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    e.charactersIgnoringModifiers = "\r";
  } else if (key == Qt::Key_Escape) {
    e.charactersIgnoringModifiers = "\x1b";
  } else if (key == Qt::Key_Tab) {
    e.charactersIgnoringModifiers = "\t";
  } else {
    e.charactersIgnoringModifiers = e.characters;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) e.characters = "\r";
  return e;
}

void Dispatch::mouseEventForView(View* view, QMouseEvent* me, EventType type, int clickCount) {
  const int button = me->button() == Qt::LeftButton ? 0 : me->button() == Qt::RightButton ? 1 : 2;
  Event e = mouseEvent(type, view->widget(), me->position(), me->modifiers(), clickCount, button);
  switch (type) {
    case EventType::LeftMouseDown: view->mouseDown(e); break;
    case EventType::LeftMouseUp: view->mouseUp(e); break;
    case EventType::LeftMouseDragged: view->mouseDragged(e); break;
    case EventType::RightMouseDown: view->rightMouseDown(e); break;
    case EventType::RightMouseUp: view->rightMouseUp(e); break;
    case EventType::RightMouseDragged: view->rightMouseDragged(e); break;
    case EventType::OtherMouseDown: view->otherMouseDown(e); break;
    case EventType::OtherMouseUp: view->otherMouseUp(e); break;
    default: break;
  }
}

// ---------------------------------------------------------------- ViewWidget

ViewWidget::ViewWidget(View* view) : view_(view) {
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_NoSystemBackground);
}

void ViewWidget::paintEvent(QPaintEvent* e) {
  if (!view_) return;
  const QRect r = e->rect();
  const double h = view_->frame().size.height;
  const Point bo = view_->bounds().origin;
  Rect dirty = view_->isFlipped() ? Rect(r.x() + bo.x, r.y() + bo.y, r.width(), r.height())
                                  : Rect(r.x() + bo.x, h - (r.y() + r.height()) + bo.y, r.width(), r.height());
  view_->paintView(dirty);
}

void ViewWidget::mousePressEvent(QMouseEvent* e) {
  g_pressDelivered = g_pressSerial;
  pressOrDoubleClick(e, g_pressClickCount);
}

// Qt follows the second press of a double click with an event of its own: that press already counted two. When
// the press itself did not reach a widget, this event is the press.
void ViewWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  if (g_pressDelivered == g_pressSerial) {
    e->accept();
    return;
  }
  g_pressDelivered = g_pressSerial;
  pressOrDoubleClick(e, g_pressClickCount);
}

void ViewWidget::pressOrDoubleClick(QMouseEvent* e, int clickCount) {
  e->accept();
  if (!view_) return;
  Window* w = view_->window();
  if (w && w->tracking_) return;
  const EventType t = e->button() == Qt::LeftButton    ? EventType::LeftMouseDown
                      : e->button() == Qt::RightButton ? EventType::RightMouseDown
                                                       : EventType::OtherMouseDown;
  // A left press makes the view under it first responder when it accepts, before it sees the press.
  auto* editor = w ? dynamic_cast<FieldEditor*>(w->firstResponder()) : nullptr;
  const bool editingIt = editor && editor->editedField() == view_;
  if (w && t == EventType::LeftMouseDown && view_->acceptsFirstResponder() && w->firstResponder() != view_ &&
      !editingIt) {
    Weak<View> self(view_);
    w->makeFirstResponder(view_);
    if (!self) return;
  }
  Dispatch::mouseEventForView(view_, e, t, clickCount);
}

void ViewWidget::mouseMoveEvent(QMouseEvent* e) {
  e->accept();
  if (!view_ || e->buttons() == Qt::NoButton) return;
  Window* w = view_->window();
  const bool left = e->buttons() & Qt::LeftButton;
  const EventType t = left ? EventType::LeftMouseDragged
                           : (e->buttons() & Qt::RightButton) ? EventType::RightMouseDragged
                                                               : EventType::OtherMouseDragged;
  if (w && w->tracking_) {
    Event ev = Dispatch::mouseEvent(t, this, e->position(), e->modifiers(), 1, left ? 0 : 1);
    w->trackingMoved(ev);
    return;
  }
  Dispatch::mouseEventForView(view_, e, t, 1);
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (!view_) return;
  Window* w = view_->window();
  const EventType t = e->button() == Qt::LeftButton    ? EventType::LeftMouseUp
                      : e->button() == Qt::RightButton ? EventType::RightMouseUp
                                                       : EventType::OtherMouseUp;
  if (w && w->tracking_) {
    Event ev = Dispatch::mouseEvent(t, this, e->position(), e->modifiers(), 1, e->button() == Qt::LeftButton ? 0 : 1);
    w->trackingReleased(ev);
    return;
  }
  Dispatch::mouseEventForView(view_, e, t, 1);
}

void ViewWidget::wheelEvent(QWheelEvent* e) {
  e->accept();
  if (!view_) return;
  Event ev = Dispatch::mouseEvent(EventType::ScrollWheel, this, e->position(), e->modifiers(), 0, 0);
  // Points per step: a wheel notch (120) scrolls 10 points; y grows upwards as the wheel turns away.
  const QPoint px = e->pixelDelta();
  if (!px.isNull()) {
    ev.deltaX = px.x();
    ev.deltaY = px.y();
  } else {
    ev.deltaX = e->angleDelta().x() / 12.0;
    ev.deltaY = e->angleDelta().y() / 12.0;
  }
  view_->scrollWheel(ev);
}

void ViewWidget::resizeEvent(QResizeEvent*) {
  if (view_) view_->applyMaskToWidget();
}

bool ViewWidget::event(QEvent* e) {
  EventScope scope;
  return QWidget::event(e);
}

// ---------------------------------------------------------------- WindowWidget

WindowWidget::WindowWidget(Window* window) : window_(window) {
  setMouseTracking(true);
  // Without a compositing manager an ARGB window shows garbage where it is clear: such windows stay opaque.
  if (x11::available() ? x11::compositorRunning() : true) setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_QuitOnClose, false);
}

void WindowWidget::paintEvent(QPaintEvent* e) {
  if (!window_) return;
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  Color c = window_->backgroundColor();
  if (window_->isOpaque()) c = c.colorWithAlphaComponent(1.0);
  p.fillRect(e->rect(), c.toQColor());
}

void WindowWidget::resizeEvent(QResizeEvent*) {
  if (window_ && !suppressGeometry) window_->frameChangedByQt(true, false);
}

void WindowWidget::moveEvent(QMoveEvent*) {
  if (window_ && !suppressGeometry) window_->frameChangedByQt(false, true);
}

void WindowWidget::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (window_) window_->performClose();
}

bool WindowWidget::event(QEvent* e) {
  EventScope scope;
  if (window_) {
    switch (e->type()) {
      case QEvent::WindowActivate: window_->keyStatusChanged(true); break;
      case QEvent::WindowDeactivate: window_->keyStatusChanged(false); break;
      case QEvent::Hide: window_->endTracking(); break;
      default: break;
    }
  }
  return QWidget::event(e);
}

}  // namespace ui::detail
