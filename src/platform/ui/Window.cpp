#include "Window.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>

#include "Application.h"
#include "Internal.h"
#include "TextField.h"
#include "WindowController.h"
#include "x11/WindowSystem.h"

namespace ui {
namespace {

uint64_t g_orderCounter = 0;

}  // namespace

struct Window::Tracking {
  QEventLoop loop;
  Event last;
  std::function<void(const Event&)> onDrag;
};

Window::Window(const Rect& contentRect, uint32_t styleMask) : styleMask_(styleMask) {
  widget_ = std::make_unique<detail::WindowWidget>(this);
  const Rect bounds(0, 0, contentRect.size.width, contentRect.size.height);
  frameView_ = std::make_unique<View>(bounds);
  frameView_->window_ = this;
  frameView_->widget_->setParent(widget_.get());
  frameView_->widget_->move(0, 0);
  frameView_->widget_->show();
  auto content = std::make_unique<View>(bounds);
  content->setAutoresizingMask(AutoresizingMask::WidthSizable | AutoresizingMask::HeightSizable);
  contentView_ = frameView_->addSubview(std::move(content));
  applyFlags();
  setFrame(contentRect, false);
  if (Application* app = Application::shared()) app->registerWindow(this);
}

Window::~Window() {
  clearLifeToken();
  endTracking();
  if (fieldEditor_) {
    // The field's text is kept, but its delegate is not told: the field goes with the window, and the window's
    // controller (the usual delegate) may already be gone when its base part destroys the window.
    if (TextField* f = fieldEditor_->editedField()) f->setDelegate(nullptr);
    fieldEditor_->endEditing();
  }
  if (holdsKeyboard_) giveKeyboardBack();
  if (Application* app = Application::shared()) app->unregisterWindow(this);
  widget_->detachWindow();
  contentView_ = nullptr;
  frameView_.reset();
  fieldEditor_.reset();
  // A menu open over the window closes with it (its exec returns).
  for (QWidget* child : widget_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isWindow() && child->isVisible()) child->close();
  // The window may die inside one of its widget's own events (a close button, a key handler): Qt still
  // touches the widget when the handler returns, so the widget goes once the event is over.
  detail::disposeWidget(widget_.release());
}

QWidget* Window::widget() const { return widget_.get(); }

// ---------------------------------------------------------------- frame

Rect Window::frame() const { return frame_; }

void Window::setFrame(const Rect& frame, bool display) {
  const Rect old = frame_;
  frame_ = frame;
  widget_->suppressGeometry = true;
  widget_->setMinimumSize(0, 0);
  widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  widget_->setGeometry(Screen::rectToQt(frame));
  applySizeLimits();
  widget_->suppressGeometry = false;
  if (old.size != frame.size || frameView_->frame().size != frame.size)
    frameView_->setFrame(Rect(0, 0, frame.size.width, frame.size.height));
  if (old.size != frame.size) applyShapes();
  if (display) widget_->update();
  if (delegate_ && old.size != frame.size) delegate_->windowDidResize(*this);
  if (delegate_ && old.origin != frame.origin) delegate_->windowDidMove(*this);
}

void Window::setFrameOrigin(Point origin) { setFrame(Rect(origin, frame_.size)); }

void Window::setFrameTopLeftPoint(Point topLeft) {
  setFrame(Rect(topLeft.x, topLeft.y - frame_.size.height, frame_.size.width, frame_.size.height));
}

void Window::setContentSize(Size size) {
  // The top edge stays where it is, as the platform keeps it.
  setFrame(Rect(frame_.origin.x, frame_.maxY() - size.height, size.width, size.height));
}

void Window::center() {
  Screen s = screen();
  if (!s) {
    if (auto m = Screen::mainScreen()) s = *m;
  }
  if (!s) return;
  const Rect v = s.visibleFrame();
  const double x = v.origin.x + (v.size.width - frame_.size.width) / 2;
  const double y = v.origin.y + (v.size.height - frame_.size.height) * 2 / 3;
  setFrameOrigin(Point{x, y});
}

void Window::setMinSize(Size s) {
  minSize_ = s;
  applySizeLimits();
}

void Window::setMaxSize(Size s) {
  maxSize_ = s;
  applySizeLimits();
}

void Window::applySizeLimits() {
  // The limits bind the user's resizing; the window's own frame changes are never clamped.
  const QSize cur = widget_->size();
  const bool wasSuppressed = widget_->suppressGeometry;
  widget_->suppressGeometry = true;
  if (!(styleMask_ & WindowStyleMask::Resizable)) {
    widget_->setFixedSize(cur);
  } else {
    auto lim = [](double v) { return static_cast<int>(std::min<double>(v, QWIDGETSIZE_MAX)); };
    widget_->setMinimumSize(std::min(lim(minSize_.width), cur.width()), std::min(lim(minSize_.height), cur.height()));
    widget_->setMaximumSize(std::max(lim(maxSize_.width), cur.width()), std::max(lim(maxSize_.height), cur.height()));
  }
  widget_->suppressGeometry = wasSuppressed;
}

void Window::frameChangedByQt(bool resized, bool moved) {
  const QRect g = widget_->geometry();
  if (Screen::rectToQt(frame_) == g) return;
  const Rect old = frame_;
  frame_ = Screen::rectFromQt(g);
  if (old.size != frame_.size) frameView_->setFrame(Rect(0, 0, frame_.size.width, frame_.size.height));
  if (old.size != frame_.size) applyShapes();
  if (delegate_ && old.size != frame_.size) delegate_->windowDidResize(*this);
  if (delegate_ && old.origin != frame_.origin) delegate_->windowDidMove(*this);
}

Screen Window::screen() const {
  if (QScreen* s = widget_->screen()) return Screen::fromQScreen(s);
  return Screen();
}

Point Window::convertPointToScreen(Point p) const { return Point{p.x + frame_.origin.x, p.y + frame_.origin.y}; }
Point Window::convertPointFromScreen(Point p) const { return Point{p.x - frame_.origin.x, p.y - frame_.origin.y}; }
Rect Window::convertRectToScreen(const Rect& r) const { return r.offsetBy(frame_.origin.x, frame_.origin.y); }
Rect Window::convertRectFromScreen(const Rect& r) const { return r.offsetBy(-frame_.origin.x, -frame_.origin.y); }
double Window::backingScaleFactor() const { return widget_->devicePixelRatioF(); }

Point Window::mouseLocationOutsideOfEventStream() const { return convertPointFromScreen(Event::mouseLocation()); }

// ---------------------------------------------------------------- views

void Window::setContentView(std::unique_ptr<View> view) {
  View* raw = view.get();
  if (!raw) return;
  if (contentView_ && contentView_ != raw) contentView_->removeFromSuperview();
  raw->setFrame(Rect(0, 0, frame_.size.width, frame_.size.height));
  raw->setAutoresizingMask(AutoresizingMask::WidthSizable | AutoresizingMask::HeightSizable);
  contentView_ = frameView_->addSubview(std::move(view));
}

void Window::setContentView(View* view) {
  if (!view || view == contentView_) return;
  if (contentView_) contentView_->removeFromSuperview();
  view->setFrame(Rect(0, 0, frame_.size.width, frame_.size.height));
  view->setAutoresizingMask(AutoresizingMask::WidthSizable | AutoresizingMask::HeightSizable);
  frameView_->addSubview(view);
  contentView_ = view;
}

// ---------------------------------------------------------------- look

void Window::setTitle(const std::string& title) {
  title_ = title;
  applyTitle();
}

void Window::setTitleSuffix(const std::string& suffix) {
  titleSuffix_ = suffix;
  applyTitle();
}

void Window::applyTitle() {
  std::string t = title_;
  if (!titleSuffix_.empty()) t += (t.empty() ? "" : " ") + titleSuffix_;
  // Qt sends a title through Xlib too, which would end the process on a lost display.
  if (Application* app = Application::shared(); app && app->isDisplayLost()) return;
  widget_->setWindowTitle(QString::fromStdString(t));
}

void Window::setStyleMask(uint32_t mask) {
  styleMask_ = mask;
  applyFlags();
  applySizeLimits();
}

void Window::setLevel(int level) {
  if (level_ == level) return;
  level_ = level;
  applyFlags();
  if (isVisible()) restackRaised();
}

void Window::setOpaque(bool opaque) {
  opaque_ = opaque;
  widget_->update();
}

void Window::setBackgroundColor(const Color& c) {
  backgroundColor_ = c;
  widget_->update();
}

void Window::setAlphaValue(double a) {
  alpha_ = std::clamp(a, 0.0, 1.0);
  widget_->setWindowOpacity(alpha_);
}

void Window::setIgnoresMouseEvents(bool ignores) {
  ignoresMouseEvents_ = ignores;
  applyFlags();
}

void Window::setTitleVisibility(WindowTitleVisibility v) {
  titleVisibility_ = v;
  applyFlags();
}

void Window::setTitlebarAppearsTransparent(bool t) {
  titlebarTransparent_ = t;
  applyFlags();
}

bool Window::isStandardWindowButtonHidden(WindowButton b) const {
  switch (b) {
    case WindowButton::Close: return closeHidden_;
    case WindowButton::Miniaturize: return miniaturizeHidden_;
    case WindowButton::Zoom: return zoomHidden_;
  }
  return false;
}

void Window::setStandardWindowButtonHidden(WindowButton b, bool hidden) {
  switch (b) {
    case WindowButton::Close: closeHidden_ = hidden; break;
    case WindowButton::Miniaturize: miniaturizeHidden_ = hidden; break;
    case WindowButton::Zoom: zoomHidden_ = hidden; break;
  }
  applyFlags();
}

void Window::applyFlags() {
  using namespace WindowStyleMask;
  Qt::WindowFlags f = Qt::Window;
  const bool ownTitleStrip = titleVisibility_ == WindowTitleVisibility::Hidden && titlebarTransparent_;
  if (!(styleMask_ & Titled) || ownTitleStrip) {
    f |= Qt::FramelessWindowHint;
  } else {
    f |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if ((styleMask_ & Closable) && !closeHidden_) f |= Qt::WindowCloseButtonHint;
    if ((styleMask_ & Miniaturizable) && !miniaturizeHidden_) f |= Qt::WindowMinimizeButtonHint;
    if ((styleMask_ & Resizable) && !zoomHidden_) f |= Qt::WindowMaximizeButtonHint;
  }
  if (level_ > WindowLevel::Normal) f |= Qt::WindowStaysOnTopHint;
  if (bypassesWM_) f |= Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint;
  if (ignoresMouseEvents_) f |= Qt::WindowTransparentForInput;
  // A non-activating panel is not given the focus when shown; one that says it can become key may still take
  // it when asked (the virtual answer is read from the first show on, not while the window is being built).
  const bool nonactivating = (styleMask_ & NonactivatingPanel) != 0;
  if (nonactivating && !(constructed_ && canBecomeKeyWindow())) f |= Qt::WindowDoesNotAcceptFocus;
  widget_->setAttribute(Qt::WA_ShowWithoutActivating, nonactivating);
  if (widget_->windowFlags() == f) return;
  if (QWindow* handle = widget_->windowHandle()) {
    // Changed in place: QWidget::setWindowFlags would hide the window and map it again.
    widget_->overrideWindowFlags(f);
    handle->setFlags(f);
    applyShapes();  // the platform resets the input shape when it applies the flags
  } else {
    widget_->setWindowFlags(f);
  }
}

void Window::setBypassesWindowManager(bool bypass) {
  if (bypassesWM_ == bypass) return;
  bypassesWM_ = bypass;
  applyFlags();
}

void Window::setShapeRegion(const std::vector<Rect>& visible) {
  shape_ = visible;
  applyShapes();
}

void Window::clearShapeRegion() {
  shape_.reset();
  applyShapes();
}

void Window::setInputRegion(const std::vector<Rect>& rects) {
  input_ = rects;
  applyShapes();
}

void Window::clearInputRegion() {
  input_.reset();
  applyShapes();
}

std::vector<Rect> Window::rectsOutside(const Rect& bounds, const Rect& hole) {
  const Rect h = bounds.intersection(hole);
  if (h.isEmpty()) return {bounds};
  std::vector<Rect> out;
  auto add = [&](double x, double y, double w, double hh) {
    if (w > 0 && hh > 0) out.emplace_back(x, y, w, hh);
  };
  add(bounds.minX(), bounds.minY(), bounds.width(), h.minY() - bounds.minY());  // below
  add(bounds.minX(), h.maxY(), bounds.width(), bounds.maxY() - h.maxY());       // above
  add(bounds.minX(), h.minY(), h.minX() - bounds.minX(), h.height());           // left
  add(h.maxX(), h.minY(), bounds.maxX() - h.maxX(), h.height());                // right
  return out;
}

bool Window::compositingManagerRunning() { return x11::compositorRunning(); }

void Window::applyShapes() {
  if (!widget_->testAttribute(Qt::WA_WState_Created) || !x11::available()) return;
  const double scale = widget_->devicePixelRatioF();
  const double height = frame_.size.height;
  auto toPixels = [&](const std::vector<Rect>& rects) {
    std::vector<x11::PixelRect> px;
    for (const Rect& r : rects) {
      const long x0 = std::lround(r.minX() * scale), x1 = std::lround(r.maxX() * scale);
      const long y0 = std::lround((height - r.maxY()) * scale), y1 = std::lround((height - r.minY()) * scale);
      if (x1 <= x0 || y1 <= y0) continue;
      px.push_back({static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<uint16_t>(x1 - x0),
                    static_cast<uint16_t>(y1 - y0)});
    }
    return px;
  };
  const uint64_t id = widget_->winId();
  if (shape_)
    x11::setShape(id, x11::ShapeKind::Bounding, toPixels(*shape_));
  else
    x11::setShape(id, x11::ShapeKind::Bounding, std::nullopt);
  if (ignoresMouseEvents_)
    x11::setShape(id, x11::ShapeKind::Input, std::vector<x11::PixelRect>{});
  else if (input_)
    x11::setShape(id, x11::ShapeKind::Input, toPixels(*input_));
  else
    x11::setShape(id, x11::ShapeKind::Input, std::nullopt);
}

// ---------------------------------------------------------------- ordering

void Window::orderFront() {
  constructed_ = true;
  applyFlags();
  const bool wasVisible = widget_->isVisible();
  widget_->show();
  if (!wasVisible) applyShapes();
  orderSeq_ = ++g_orderCounter;
  widget_->raise();
  restackRaised();
  updateTracking(nullptr);
}

void Window::restackRaised() {
  Application* app = Application::shared();
  if (!app) return;
  std::vector<Window*> raised;
  for (Window* w : app->windows())
    if (w->level_ > WindowLevel::Normal && w->isVisible()) raised.push_back(w);
  std::stable_sort(raised.begin(), raised.end(), [](const Window* a, const Window* b) {
    return a->level_ != b->level_ ? a->level_ < b->level_ : a->orderSeq_ < b->orderSeq_;
  });
  if (!x11::available()) return;  // nothing to stack offscreen
  for (Window* w : raised) w->widget_->raise();
}

void Window::makeKeyAndOrderFront() {
  orderFront();
  makeKeyWindow();
}

void Window::orderFrontRegardless() { orderFront(); }

void Window::orderBack() {
  constructed_ = true;
  applyFlags();
  widget_->show();
  widget_->lower();
  restackRaised();
}

void Window::orderOut() {
  if (holdsKeyboard_) giveKeyboardBack();
  widget_->hide();
}

void Window::makeKeyWindow() {
  constructed_ = true;
  if (!canBecomeKeyWindow()) return;
  applyFlags();
  if (bypassesWM_ && isVisible()) takeKeyboard();
  widget_->activateWindow();
  if (QWindow* w = widget_->windowHandle()) w->requestActivate();
}

void Window::takeKeyboard() {
  // No window manager hands the focus to an overlay: it takes it from the server itself and remembers
  // whom to give it back to.
  if (holdsKeyboard_) return;
  const uint64_t mine = widget_->winId();
  const uint64_t current = x11::focusToRestore();
  focusBefore_ = current == mine ? 0 : current;
  holdsKeyboard_ = true;
}

void Window::resignKeyWindow() {
  if (holdsKeyboard_) giveKeyboardBack();
}

void Window::giveKeyboardBack() {
  holdsKeyboard_ = false;
  const uint64_t before = focusBefore_;
  focusBefore_ = 0;
  if (!widget_ || !widget_->testAttribute(Qt::WA_WState_Created)) return;
  // Only when the focus is still this overlay's: the user may have moved on meanwhile.
  if (x11::inputFocus() != widget_->winId()) return;
  // A window gone meanwhile leaves the keys to the pointer's window.
  x11::restoreFocus(before ? before : x11::kPointerRoot);
}

void Window::makeMainWindow() {
  if (Application* app = Application::shared(); app && canBecomeMainWindow()) app->windowBecameKey(this);
}

bool Window::isVisible() const { return widget_->isVisible(); }
bool Window::isKeyWindow() const { return widget_->isActiveWindow(); }
bool Window::isMainWindow() const {
  Application* app = Application::shared();
  return app && app->mainWindow() == this;
}
bool Window::canBecomeKeyWindow() const { return (styleMask_ & WindowStyleMask::NonactivatingPanel) == 0; }
bool Window::canBecomeMainWindow() const { return isVisible(); }

void Window::close() {
  Weak<Window> self(this);
  if (delegate_) delegate_->windowWillClose(*this);
  if (!self) return;
  if (fieldEditor_) {
    // The field's text is kept, but its delegate is not told: the field goes with the window, and the window's
    // controller (the usual delegate) may already be gone when its base part destroys the window.
    if (TextField* f = fieldEditor_->editedField()) f->setDelegate(nullptr);
    fieldEditor_->endEditing();
  }
  if (holdsKeyboard_) giveKeyboardBack();
  widget_->hide();
}

void Window::performClose() {
  Weak<Window> self(this);
  if (delegate_ && !delegate_->windowShouldClose(*this)) return;
  // The delegate may have let go of the window while it was asked.
  if (self) close();
}

void Window::keyStatusChanged(bool key) {
  if (key == wasKey_) return;
  wasKey_ = key;
  if (key) {
    if (Application* app = Application::shared()) app->windowBecameKey(this);
    if (delegate_) delegate_->windowDidBecomeKey(*this);
  } else if (delegate_) {
    delegate_->windowDidResignKey(*this);
  }
}

uint64_t Window::windowNumber() const {
  if (!widget_->testAttribute(Qt::WA_WState_Created)) return 0;
  return static_cast<uint64_t>(widget_->winId());
}

void Window::display() { widget_->repaint(); }

WindowController* Window::windowController() const { return static_cast<WindowController*>(controller_.get()); }
void Window::setWindowController(WindowController* c) { controller_.reset(c); }
Responder* Window::nextResponder() const { return controller_.get(); }

// ---------------------------------------------------------------- first responder

Responder* Window::firstResponder() const {
  Responder* r = first_.get();
  return r ? r : const_cast<Window*>(this);
}

bool Window::makeFirstResponder(Responder* responder) {
  Responder* old = first_.get();
  if (old == responder) return true;
  if (old && !old->resignFirstResponder()) return false;
  first_.reset(nullptr);
  if (!responder || responder == this) return true;
  if (!responder->acceptsFirstResponder()) return false;
  first_.reset(responder);
  if (!responder->becomeFirstResponder()) {
    if (first_.get() == responder) first_.reset(nullptr);
    return false;
  }
  return true;
}

FieldEditor* Window::fieldEditor(bool create) {
  if (!fieldEditor_ && create) fieldEditor_ = std::make_unique<FieldEditor>(this);
  return fieldEditor_.get();
}

// ---------------------------------------------------------------- mouse

Event Window::trackMouse(const Event& press, const std::function<void(const Event&)>& onDrag) {
  Event up = press;
  up.type = press.type == EventType::RightMouseDown ? EventType::RightMouseUp : EventType::LeftMouseUp;
  if (tracking_) return up;
  Tracking t;
  t.last = up;
  t.onDrag = onDrag;
  tracking_ = &t;
  Weak<Window> self(this);
  // A real press is let go of on the display; when that release went elsewhere, the tracking ends anyway.
  QTimer guard;
  const bool realPress = QGuiApplication::mouseButtons() != Qt::NoButton;
  if (realPress) {
    guard.setInterval(100);
    QObject::connect(&guard, &QTimer::timeout, [&t] {
      if (QGuiApplication::mouseButtons() == Qt::NoButton) t.loop.quit();
    });
    guard.start();
  }
  t.loop.exec();
  if (self) tracking_ = nullptr;
  Event result = t.last;
  result.type = up.type;
  return result;
}

void Window::trackingMoved(const Event& e) {
  if (!tracking_) return;
  tracking_->last = e;
  if (tracking_->onDrag) tracking_->onDrag(e);
}

void Window::trackingReleased(const Event& e) {
  if (!tracking_) return;
  tracking_->last = e;
  tracking_->loop.quit();
}

void Window::endTracking() {
  if (tracking_) tracking_->loop.quit();
}

void Window::mouseDown(const Event& e) {
  if (!movableByBackground_) return;
  moving_ = true;
  moveStartMouse_ = convertPointToScreen(e.locationInWindow);
  moveStartOrigin_ = frame_.origin;
}

void Window::mouseDragged(const Event& e) {
  if (!moving_) return;
  const Point now = convertPointToScreen(e.locationInWindow);
  setFrameOrigin(Point{moveStartOrigin_.x + now.x - moveStartMouse_.x, moveStartOrigin_.y + now.y - moveStartMouse_.y});
}

void Window::mouseUp(const Event&) { moving_ = false; }

namespace {

bool areaActive(const TrackingArea& a, const View& v, const Window& w) {
  const uint32_t o = a.options();
  if (o & TrackingArea::ActiveAlways) return true;
  if (o & TrackingArea::ActiveInKeyWindow) return w.isKeyWindow();
  if (o & TrackingArea::ActiveInActiveApp) return Application::shared() && Application::shared()->isActive();
  if (o & TrackingArea::ActiveWhenFirstResponder) return w.firstResponder() == &v;
  return true;
}

}  // namespace

void Window::pointerLeft() {
  Event none;
  none.locationInWindow = Point{-1e9, -1e9};
  updateTracking(&none);
}

void Window::noteAreaInside(const std::shared_ptr<TrackingArea>& area) {
  if (std::find(insideAreas_.begin(), insideAreas_.end(), area) == insideAreas_.end()) insideAreas_.push_back(area);
}

namespace {

Rect areaRect(const TrackingArea& a, const View& v) {
  return (a.options() & TrackingArea::InVisibleRect) ? v.visibleRect() : a.rect();
}

}  // namespace

void Window::trackDescend(View* v, Point inSuperview, bool move, std::vector<PendingTrack>& out) {
  // Only views under the pointer can hold an area it entered: one path down the tree, plus overlapping
  // siblings, and nothing allocated on the way.
  if (v->hidden_) return;
  const bool superFlipped = v->superview_ && v->superview_->isFlipped();
  if (!v->frame_.containsPoint(inSuperview, superFlipped)) return;
  const Point local = v->pointFromSuperview(inSuperview);
  for (const auto& a : v->trackingAreas_) {
    if (!areaActive(*a, *v, *this)) continue;
    if (!areaRect(*a, *v).containsPoint(local, v->isFlipped())) continue;
    if (!a->inside_) {
      a->inside_ = true;
      noteAreaInside(a);
      if (a->options_ & TrackingArea::MouseEnteredAndExited) out.push_back({a, EventType::MouseEntered});
    }
    if (move && (a->options_ & TrackingArea::MouseMoved)) out.push_back({a, EventType::MouseMoved});
  }
  for (View* c : v->subviews_) trackDescend(c, local, move, out);
}

void Window::updateTracking(const Event* e) {
  const Point loc = e ? e->locationInWindow : mouseLocationOutsideOfEventStream();
  lastMouse_ = loc;
  knowsMouse_ = true;
  const bool move = e && e->type == EventType::MouseMoved;
  // A handler may move the pointer's views and come back here: nested passes collect into a list of their own.
  std::vector<PendingTrack> nested;
  std::vector<PendingTrack>& out = trackingDepth_ == 0 ? pendingTrack_ : nested;
  out.clear();
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } depth(trackingDepth_);

  // Areas the pointer was in: still there?
  const bool visible = isVisible();
  for (size_t i = 0; i < insideAreas_.size();) {
    const std::shared_ptr<TrackingArea>& a = insideAreas_[i];
    View* v = a->view_;
    if (!v || v->window() != this || !a->inside_) {  // removed or gone elsewhere: forgotten without an event
      insideAreas_[i] = insideAreas_.back();
      insideAreas_.pop_back();
      continue;
    }
    const bool still = visible && !v->isHiddenOrHasHiddenAncestor() && areaActive(*a, *v, *this) &&
                       areaRect(*a, *v).containsPoint(v->convertPointFromView(loc, nullptr), v->isFlipped());
    if (still) {
      ++i;
      continue;
    }
    a->inside_ = false;
    if (a->options_ & TrackingArea::MouseEnteredAndExited) out.push_back({a, EventType::MouseExited});
    insideAreas_[i] = insideAreas_.back();
    insideAreas_.pop_back();
  }
  if (visible) trackDescend(frameView_.get(), loc, move, out);

  applyCursorRects(loc);

  Weak<Window> self(this);
  for (size_t i = 0; i < out.size(); ++i) {
    const PendingTrack p = out[i];
    Responder* owner = p.area->owner();
    if (!owner) continue;
    Event ev;
    ev.type = p.type;
    ev.locationInWindow = loc;
    ev.window = self.get();
    ev.timestamp = e ? e->timestamp : detail::Dispatch::now();
    ev.modifierFlags = e ? e->modifierFlags : 0;
    ev.trackingArea = p.area.get();
    if (p.type == EventType::MouseEntered)
      owner->mouseEntered(ev);
    else if (p.type == EventType::MouseExited)
      owner->mouseExited(ev);
    else
      owner->mouseMoved(ev);
    if (!self) return;
  }
  out.clear();
}

void Window::applyCursorRects(Point loc) {
  // The deepest view under the pointer that has a cursor rectangle there decides; the widget's cursor changes
  // only when the pointer enters or leaves such a rectangle, so a cursor set() in between stays.
  const Cursor* cursor = nullptr;
  if (cursorRectsEnabled_)
    for (View* v = frameView_->hitTest(loc); v && !cursor; v = v->superview())
      cursor = v->cursorAtPoint(v->convertPointFromView(loc, nullptr));
  if (cursor) {
    if (rectCursor_ && *rectCursor_ == *cursor) return;
    widget_->setCursor(cursor->toQCursor());
    rectCursor_ = *cursor;
  } else if (rectCursor_) {
    rectCursor_.reset();
    widget_->unsetCursor();
  }
}

void Window::disableCursorRects() { cursorRectsEnabled_ = false; }

void Window::enableCursorRects() { cursorRectsEnabled_ = true; }

void Window::resetCursorRects() {
  std::vector<View*> stack{frameView_.get()};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    v->discardCursorRects();
    v->resetCursorRects();
    for (View* c : v->subviews_) stack.push_back(c);
  }
  if (isVisible()) applyCursorRects(mouseLocationOutsideOfEventStream());
}

void Window::invalidateCursorRectsForView(View* view) {
  if (!view || view->window() != this) return;
  view->discardCursorRects();
  view->resetCursorRects();
}

bool Window::performKeyEquivalent(const Event& e) {
  std::function<bool(View*)> walk = [&](View* v) {
    if (v->isHidden()) return false;
    if (v->performKeyEquivalent(e)) return true;
    const auto subs = v->subviews_;
    for (View* c : subs)
      if (walk(c)) return true;
    return false;
  };
  return walk(frameView_.get());
}

// ---------------------------------------------------------------- Panel

Panel::Panel(const Rect& contentRect, uint32_t styleMask) : Window(contentRect, styleMask) {}

}  // namespace ui
