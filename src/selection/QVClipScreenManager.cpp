#include "selection/QVClipScreenManager.h"

#include <cmath>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"
#include "platform/windowserver/WindowServer.h"
#include "selection/Screenshot.h"
#include "selection/SnipUtil.h"
#include "state/CommonServices.h"

using foundation::consoleLog;
using foundation::PlistDict;
using foundation::PlistValue;

namespace {

double floor4(double v) { return std::floor(v / 4) * 4; }

std::string screenText(const ui::Screen& s) {
  const ui::Rect f = s.frame();
  char text[96];
  std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", f.origin.x, f.origin.y, f.size.width, f.size.height);
  return text;
}

bool sameScreen(const ui::Screen& a, const ui::Screen& b) { return a.frame() == b.frame(); }

const PlistValue* value(const PlistDict& d, const char* key) {
  const auto it = d.find(key);
  return it == d.end() ? nullptr : &it->second;
}

}  // namespace

// ---------------------------------------------------------------- QVClipWindowController

QVClipWindowController::QVClipWindowController(QVClipWindowControllerDelegate* d) : delegate(d) {}

QVClipWindowController::~QVClipWindowController() {
  *alive_ = false;
  removeMonitor();
  if (clipView_) clipView_->delegate = nullptr;
  if (toolbarViewController_) toolbarViewController_->delegate = nullptr;
  if (window_) window_->orderOut();
  // The toolbar's view and the selection view leave before the window.
  toolbarViewController_.reset();
  clipView_.reset();
  window_.reset();
}

void QVClipWindowController::removeMonitor() {
  if (eventMonitor) ui::Event::removeMonitor(eventMonitor);
  eventMonitor = 0;
}

void QVClipWindowController::startCaptureWithScreen(const ui::Screen& s) {
  screen = s;
  consoleLog("__func:%s %d screen:%s", "-[QVClipWindowController startCaptureWithScreen:]", __LINE__, screenText(s).c_str());
  const ui::Rect f = s.frame();
  window_ = std::make_unique<QVClipWindow>(f, ui::WindowStyleMask::NonactivatingPanel);

  clipView_ = std::make_unique<QVClipView>(ui::Rect(0, 0, f.size.width, f.size.height), 0);
  clipView_->delegate = this;
  clipView_->setWantsLayer(true);
  clipView_->layer()->setBackgroundColor(ui::Color::colorWithDeviceRed(0, 0, 0, 0.4));
  clipView_->haveSetClearColor = false;
  window_->setContentView(clipView_.get());
  window_->setFrame(f, true);

  toolbarViewController_ = std::make_unique<QVClipToolbarViewController>();
  toolbarViewController_->delegate = this;
  const ui::Rect r0(0, 0, floor4(f.size.width), floor4(f.size.height));
  clipView_->showClipViewWithFrame(r0, toolbarViewController_->view());
  lastWindowRect = r0;
  window_->makeKeyAndOrderFront();

  std::weak_ptr<bool> alive = alive_;
  eventMonitor = ui::Event::addLocalMonitorForEventsMatchingMask(ui::EventMaskBit::KeyDown, [this, alive](const ui::Event& e) {
    if (alive.lock() && *alive.lock() && e.keyCode == ui::KeyCode::Escape) cancelClip();
    return &e;
  });
}

void QVClipWindowController::endCapture() {
  if (window_ && window_->isVisible()) window_->orderOut();
  removeMonitor();
  if (clipView_) {
    clipView_->delegate = nullptr;
    clipView_->removeFromSuperview();
    // It may be in the middle of its own event.
    std::shared_ptr<QVClipView> doomed(std::move(clipView_));
    dispatch::main().async([doomed]() mutable { doomed.reset(); });
  }
}

void QVClipWindowController::cancelClip() {
  endCapture();
  if (delegate) delegate->clipWindowControllerDidCancel(*this);
  ui::Cursor::arrowCursor().set();
}

void QVClipWindowController::clipToolbarViewControllerCancel(QVClipToolbarViewController&) {
  endCapture();
  if (delegate) delegate->clipWindowControllerDidCancel(*this);
}

void QVClipWindowController::clipViewMouseMoved(const ui::Event*) {
  if (!clipView_ || !delegate || !screen) return;
  if (!clipView_->haveSetClearColor) {
    clipView_->layer()->setBackgroundColor(ui::Color::clearColor());
    clipView_->haveSetClearColor = true;
  }
  const ui::Point m = ui::Event::mouseLocation();
  for (const PlistDict& w : delegate->clipWindowList()) {
    const PlistValue* b = value(w, "kCGWindowBounds");
    if (!b || b->type() != PlistValue::Type::Dict) continue;
    const PlistDict& bd = b->toDict();
    auto num = [&](const char* k) {
      const PlistValue* v = value(bd, k);
      return v ? v->toDouble() : 0.0;
    };
    // The window list's device pixels as the pointer's and the overlay's points.
    const ui::Rect r = SnipUtil::screenRectFromWindowServerPixels({num("X"), num("Y"), num("Width"), num("Height")});
    if (!r.containsPoint(m)) continue;
    consoleLog("__func:%s %d screen:%s", "-[QVClipWindowController clipViewMouseMoved:]", __LINE__, screenText(*screen).c_str());
    const std::optional<ui::Screen> under = PointConversion::currentScreenForMouseLocation();
    if (under && sameScreen(*under, *screen)) {
      if (window_ && !window_->isKeyWindow()) window_->makeKeyAndOrderFront();
    } else if (under) {
      delegate->changeKeyWindowWithScreen(*under);
    }
    const ui::Rect c = window_ ? window_->convertRectFromScreen(r) : r;
    lastWindowRect = ui::Rect(c.origin, ui::Size{floor4(c.size.width), floor4(c.size.height)});
    const PlistValue* n = value(w, "kCGWindowNumber");
    lastWindowNumber = n ? n->toInteger() : 0;
    const PlistValue* layer = value(w, "kCGWindowLayer");
    if ((layer ? static_cast<int32_t>(layer->toInteger()) : 0) == 0 && SnipUtil::isPoint(m, r)) break;
  }
  clipView_->setFrameForContentView(lastWindowRect);
}

windowserver::Rect QVClipWindowController::clipRectangle() const {
  if (!clipView_ || !clipView_->contentView() || !window_) return {};
  ui::View* content = clipView_->contentView();
  const ui::Rect inWindow = content->convertRectToView(content->bounds(), nullptr);
  // 5 points in on every side, then the device pixels it covers (flipped against the main screen: the one rule
  // of the window list's coordinates).
  const ui::Rect s = window_->convertRectToScreen(inWindow).insetBy(5, 5);
  if (s.size.width <= 0 || s.size.height <= 0) return {};
  return SnipUtil::windowServerPixelsFromScreenRect(s);
}

std::vector<PlistValue> QVClipWindowController::exceptedWindows() const {
  std::vector<PlistValue> e;
  if (window_) e.emplace_back(static_cast<int64_t>(window_->windowNumber()));
  if (clipView_ && clipView_->onlyClipCurrentWindow && screen && delegate && lastWindowRect.size != screen->frame().size) {
    for (const PlistDict& w : delegate->clipWindowList()) {
      const PlistValue* n = value(w, "kCGWindowNumber");
      if (n && n->toInteger() != lastWindowNumber) e.push_back(*n);
    }
  }
  return e;
}

void QVClipWindowController::clipScreen() {
  if (!clipView_ || !window_) return;
  removeMonitor();
  const windowserver::Rect rect = clipRectangle();
  // An empty rectangle (a selection of 10 points or less) gives no picture.
  const ui::Image image = rect.isEmpty() ? ui::Image() : Screenshot::imageRectangleScreen(rect, exceptedWindows());
  QVClipView* view = clipView_.get();
  const ui::Size whole = view->cropBorderView() && view->cropBorderView()->window()
                             ? view->cropBorderView()->window()->frame().size
                             : window_->frame().size;
  std::weak_ptr<bool> alive = alive_;
  ui::AnimationContext::runAnimationGroup(
      [&](ui::AnimationContext&) { view->animator().setValue("contentFrame", ui::Rect(0, 0, whole.width, whole.height)); },
      [this, alive, image] {
        if (!alive.lock() || !*alive.lock()) return;
        if (window_ && window_->isVisible()) window_->orderOut();
        removeMonitor();
        if (clipView_) {
          clipView_->delegate = nullptr;
          std::shared_ptr<QVClipView> doomed(std::move(clipView_));
          dispatch::main().async([doomed]() mutable { doomed.reset(); });
        }
        if (delegate) delegate->clipWindowControllerDidClipedWithImage(*this, image);
      });
}

// ---------------------------------------------------------------- QVClipScreenManager

QVClipScreenManager& QVClipScreenManager::sharedInstance() {
  // Made once, safely under concurrent first calls; never destroyed, so that no window or sound outlives the
  // application at exit.
  static QVClipScreenManager* manager = new QVClipScreenManager;
  return *manager;
}

QVClipScreenManager::QVClipScreenManager() {
  audioPlayer = ui::Sound::soundNamed("1356");
  if (!audioPlayer) consoleLog("snip sound \"1356.wav\" missing: snips are silent");
}

QVClipScreenManager::~QVClipScreenManager() = default;

void QVClipScreenManager::startCapture() {
  if (isWorking) return;
  isWorking = true;
  clearClipWindowControllerArray();
  arrayRect.clear();
  for (const PlistValue& v : windowserver::toDictionaries(windowserver::onScreenWindows())) arrayRect.push_back(v.toDict());
  for (const ui::Screen& s : ui::Screen::screens()) {
    auto c = std::make_unique<QVClipWindowController>(this);
    c->startCaptureWithScreen(s);
    c->screen = s;
    consoleLog("__func:%s %d screen:%s", "-[QVClipScreenManager startCapture]", __LINE__, screenText(s).c_str());
    clipWindowControllerArray.push_back(std::move(c));
  }
}

void QVClipScreenManager::changeKeyWindowWithScreen(const ui::Screen& s) {
  for (auto& c : clipWindowControllerArray)
    if (c->screen && sameScreen(*c->screen, s) && c->window()) c->window()->makeKeyAndOrderFront();
}

void QVClipScreenManager::clearClipWindowControllerArray() {
  if (clipWindowControllerArray.empty()) return;
  auto doomed = std::make_shared<std::vector<std::unique_ptr<QVClipWindowController>>>(std::move(clipWindowControllerArray));
  clipWindowControllerArray.clear();
  for (auto& c : *doomed) {
    c->delegate = nullptr;
    if (c->window() && c->window()->isVisible()) c->window()->orderOut();
  }
  dispatch::main().async([doomed] { doomed->clear(); });
}

void QVClipScreenManager::reset() {
  isWorking = false;
  clearClipWindowControllerArray();
}

void QVClipScreenManager::clipWindowControllerDidClipedWithImage(QVClipWindowController& sender, const ui::Image&) {
  if (audioPlayer) audioPlayer->play();
  for (auto& c : clipWindowControllerArray)
    if (c.get() != &sender) c->endCapture();
  clearClipWindowControllerArray();
  isWorking = false;
}

void QVClipScreenManager::clipWindowControllerDidCancel(QVClipWindowController& sender) {
  for (auto& c : clipWindowControllerArray)
    if (c.get() != &sender) c->endCapture();
  clearClipWindowControllerArray();
  isWorking = false;
}
