#include "selection/QVRecordScreenWindowController.h"

#include <cmath>
#include <cstdio>

#include "engine/EncodeManager.h"
#include "engine/FrameCompositor.h"
#include "kit/QVButton.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Animation.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/windowserver/WindowServer.h"
#include "selection/OverlaySupport.h"
#include "selection/SnipUtil.h"
#include "state/AppDelegate.h"
#include "state/CommonServices.h"
#include "state/LanguageManager.h"

using foundation::consoleLog;
using foundation::PlistDict;

namespace selection {

std::function<ui::Point()> QVRecordScreenWindowController::mouseLocation = [] {
  if (const std::optional<windowserver::Point> p = windowserver::pointerLocation()) {
    const windowserver::Rect r = windowserver::screenRectFromWindowServerRect({p->x, p->y, 0, 0});
    return ui::Point{r.x, r.y};
  }
  return ui::Event::mouseLocation();
};

namespace {

constexpr int kRecordOverlayLevel = 1020;
// The region's border that an overlay without a compositing manager keeps on the screen while recording.
constexpr double kBorderWidth = 3;

// A length in points cut down to a multiple of 4 device pixels (a hair of slack for the scale's rounding).
double floor4(double points, double scale) { return std::floor(points * scale / 4 + 1e-9) * 4 / scale; }

double boundsValue(const PlistDict& info, const char* key) {
  auto b = info.find(windowserver::kCGWindowBounds);
  if (b == info.end()) return 0;
  const PlistDict& d = b->second.toDict();
  auto v = d.find(key);
  return v == d.end() ? 0 : v->second.toDouble();
}

void setEnabled(ui::Control* c, bool enabled) {
  if (c) c->setEnabled(enabled);
}

// Owned objects that may be in the middle of their own event go on the next turn of the main loop.
template <class T>
void destroyLater(std::unique_ptr<T> object) {
  if (!object) return;
  std::shared_ptr<T> doomed(std::move(object));
  dispatch::main().async([doomed]() mutable { doomed.reset(); });
}

std::string screenText(const std::optional<ScreenDescription>& s) {
  if (!s) return "(null)";
  char text[96];
  std::snprintf(text, sizeof text, "%u {{%g, %g}, {%g, %g}}", s->displayID, s->frame.x, s->frame.y, s->frame.width,
                s->frame.height);
  return text;
}

// Controllers that left the recorder's list while their label timer runs: they go at the timer's last tick.
std::vector<std::unique_ptr<::QVRecordScreenWindowController>>& lingering() {
  static auto* list = new std::vector<std::unique_ptr<::QVRecordScreenWindowController>>;
  return *list;
}

}  // namespace

void QVRecordScreenWindowController::install() {
  QVRecordManager::regionControllerFactory = [](QVRecordScreenWindowControllerDelegate* d) {
    return std::unique_ptr<::QVRecordScreenWindowController>(new QVRecordScreenWindowController(d));
  };
}

QVRecordScreenWindowController::QVRecordScreenWindowController(QVRecordScreenWindowControllerDelegate* d) {
  delegate = d;
}

QVRecordScreenWindowController::~QVRecordScreenWindowController() {
  clearLifeToken();
  if (timerDuration) timerDuration->invalidate();
  if (eventMonitor) ui::Event::removeMonitor(eventMonitor);
  if (CircleCounterView* ring = ring_.get(); ring && ring->delegate == this) ring->delegate = nullptr;
  AppDelegate* app = AppDelegate::sharedInstance();
  if (app->recordWC == this) app->recordWC = nullptr;
  if (recordScreenView_) recordScreenView_->delegate = nullptr;
  if (window_) window_->orderOut();
  destroyLater(std::move(recordScreenView_));
  destroyLater(std::move(window_));
}

QVRecordManager* QVRecordScreenWindowController::recorder() const {
  return AppDelegate::sharedInstance()->recordManager();
}

// ---------------------------------------------------------------- rules

ui::Rect QVRecordScreenWindowController::wholeScreenRect(ui::Size s, double k) {
  return ui::Rect(0, 0, floor4(s.width, k), floor4(s.height, k));
}

ui::Rect QVRecordScreenWindowController::clampedCandidate(const ui::Rect& in, ui::Size screen, double k) {
  ui::Rect r = in;
  if (r.origin.x < 0) r = ui::Rect(0, r.origin.y, floor4(r.origin.x + r.size.width, k), floor4(r.size.height, k));
  if (r.origin.y < 0) r = ui::Rect(r.origin.x, 0, floor4(r.size.width, k), floor4(r.origin.y + r.size.height, k));
  // Nor past the right and top edges: what is shown is what is recorded.
  if (r.origin.x + r.size.width > screen.width) r.size.width = floor4(screen.width - r.origin.x, k);
  if (r.origin.y + r.size.height > screen.height) r.size.height = floor4(screen.height - r.origin.y, k);
  r.size.width = std::max(0.0, r.size.width);
  r.size.height = std::max(0.0, r.size.height);
  return r;
}

ui::Rect QVRecordScreenWindowController::selectedRegionForContentFrame(const ui::Rect& frame, ui::Size screen, double k) {
  const ui::Rect f = frame.intersection(ui::Rect(0, 0, screen.width, screen.height));
  // In device pixels; the slack keeps a frame that came from whole pixels on them after the scale's rounding.
  constexpr double e = 1e-9;
  ui::Rect r(2 * std::ceil(f.origin.x * k / 2 - e), 2 * std::ceil(f.origin.y * k / 2 - e),
             2 * std::floor(f.size.width * k / 2 + e) - 2, 2 * std::floor(f.size.height * k / 2 + e) - 2);
  if (r.size.width < 0 || r.size.height < 0) r.size = {0, 0};
  return r;
}

int QVRecordScreenWindowController::ringSide(ui::Size b) {
  // Half the shorter side, at most 200.
  const double d = std::min(b.width, b.height);
  return std::min(200, static_cast<int>(d / 2));
}

float QVRecordScreenWindowController::countdownSeconds(const foundation::PlistValue& stored) {
  double v = stored.isNone() ? 0 : stored.toDouble();
  if (!std::isfinite(v)) v = 0;
  v = std::round(v);
  return v > 0 ? static_cast<float>(v) : 3.0f;
}

long QVRecordScreenWindowController::videoBitrateForQuality(long i) { return i == 0 ? 8000 : i == 1 ? 5000 : 3000; }

std::string QVRecordScreenWindowController::timeLabelText(long s) {
  char text[48];
  std::snprintf(text, sizeof text, "%02lu:%02lu:%02lu", static_cast<unsigned long>(s / 3600),
                static_cast<unsigned long>((s / 60) % 60), static_cast<unsigned long>(s % 60));
  return text;
}

std::string QVRecordScreenWindowController::sizeLabelText(double bytes, const std::string& freeSpace) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f MB / ", bytes / 1000000.0);
  return text + freeSpace;
}

QVRecordScreenWindowController::Snap QVRecordScreenWindowController::snapWindow(const std::vector<PlistDict>& windows,
                                                                                 ui::Point p, double baseHeight) {
  Snap snap;
  for (const PlistDict& e : windows) {
    const ui::Rect w = SnipUtil::cgWindowRectToScreenRect(
        ui::Rect(boundsValue(e, "X"), boundsValue(e, "Y"), boundsValue(e, "Width"), boundsValue(e, "Height")), baseHeight);
    if (!SnipUtil::isPoint(p, w)) continue;
    // The number and the name go with the rectangle that is shown.
    snap.found = true;
    snap.rect = w;
    auto n = e.find(windowserver::kCGWindowNumber);
    snap.windowNumber = n == e.end() ? 0 : n->second.toInteger();
    auto name = e.find(windowserver::kCGWindowName);
    snap.windowName = name == e.end() ? std::string() : name->second.toString();
    auto layer = e.find(windowserver::kCGWindowLayer);
    if (static_cast<int32_t>(layer == e.end() ? 0 : layer->second.toInteger()) == 0) break;
  }
  return snap;
}

// ---------------------------------------------------------------- screens

ui::Rect QVRecordScreenWindowController::overlayFrameForScreen(const ScreenDescription& s) {
  const windowserver::Rect root =
      windowserver::rootRectFromWindowServerRect(windowserver::windowServerRectFromScreenRect(s.frame));
  if (const std::optional<ui::Screen> screen =
          ui::Screen::screenWithPixelGeometry(ui::Rect(root.x, root.y, root.width, root.height)))
    return screen->frame();
  // A screen the toolkit does not list (a stand-in): its pixels at the main screen's scale.
  const std::optional<ui::Screen> main = ui::Screen::mainScreen();
  const double k = main ? main->backingScaleFactor() : 1;
  return ui::Rect(s.frame.x / k, s.frame.y / k, s.frame.width / k, s.frame.height / k);
}

double QVRecordScreenWindowController::scale() const {
  const double k = window_ ? window_->backingScaleFactor() : 1;
  return k > 0 ? k : 1;
}

std::optional<ScreenDescription> QVRecordScreenWindowController::screenUnderPointer() const {
  const auto& env = recorder()->env;
  const std::vector<ScreenDescription> all = env.screens ? env.screens() : std::vector<ScreenDescription>{};
  std::vector<ui::Rect> frames;
  for (const auto& s : all) frames.push_back(ui::Rect(s.frame.x, s.frame.y, s.frame.width, s.frame.height));
  const int i = PointConversion::screenIndexForPoint(mouseLocation(), frames);
  if (i < 0) return std::nullopt;
  return all[static_cast<size_t>(i)];
}

std::optional<ScreenDescription> QVRecordScreenWindowController::chosenScreen() const {
  QVRecordManager* rec = recorder();
  const std::vector<ScreenDescription> all = rec->env.screens ? rec->env.screens() : std::vector<ScreenDescription>{};
  if (rec->recordVideoType == QVRecordVideoTypeFullScreen && all.size() >= 2) {
    const ui::PopUpButton* pop = AppDelegate::sharedInstance()->screenItempopBtn;
    const int item = pop ? pop->indexOfSelectedItem() : 1;
    const int index = std::max(item, 1) - 1;
    if (index < static_cast<int>(all.size())) return all[static_cast<size_t>(index)];
  }
  return screenUnderPointer();
}

// ---------------------------------------------------------------- overlay

void QVRecordScreenWindowController::startRecorderScreen(const ScreenDescription& s) {
  consoleLog("__func:%s %d screen:%s", "-[QVRecordScreenWindowController startRecorderScreen:]", __LINE__,
             screenText(s).c_str());
  // The overlay covers the screen in points; the recorder's screen is in device pixels.
  const ui::Rect f = overlayFrameForScreen(s);
  QVRecordManager* rec = recorder();
  const bool fullScreen = rec->recordVideoType == QVRecordVideoTypeFullScreen;
  const std::optional<ScreenDescription> chosen = chosenScreen();
  const bool isChosen = chosen && *chosen == s;

  window_ = std::make_unique<QVClipWindow>(f, ui::WindowStyleMask::NonactivatingPanel);
  window_->setLevel(kRecordOverlayLevel);
  shadeWindows.push_back(window_.get());

  recordScreenView_ = std::make_unique<QVClipView>(ui::Rect(0, 0, f.size.width, f.size.height), 1);
  recordScreenView_->delegate = this;
  recordScreenView_->setWantsLayer(true);
  recordScreenView_->layer()->setBackgroundColor(ui::Color::colorWithDeviceRed(0, 0, 0, 0.4));
  recordScreenView_->haveSetClearColor = false;
  // Without a compositing manager the overlay cannot be see-through: it shows the desktop as it was.
  if (!overlay::compositorRuns()) {
    const windowserver::Rect ws = windowserver::windowServerRectFromScreenRect(s.frame);
    const windowserver::Image img = windowserver::imageOfScreenRect(ws);
    if (!img.isNull())
      recordScreenView_->setDesktopSnapshot(
          ui::Image::imageWithBGRA(img.data.data(), img.width, img.height, static_cast<int>(img.bytesPerRow)));
  }
  window_->setContentView(recordScreenView_.get());

  window_->setFrame(f, true);
  // Set up before the overlay is shown: the view's desktop snapshot must not see the overlay.
  const ui::Rect r = wholeScreenRect(f.size, scale());
  recordScreenView_->showClipViewWithFrame(r, nullptr);
  // With the whole screen, only the chosen screen's overlay opens and confirms.
  if (!fullScreen || isChosen) {
    window_->makeKeyAndOrderFront();
  }

  if (isChosen) {
    lastWindowRect = r;
    selectedScreen = s;
  }

  // With the whole screen, the other screens' controllers stay hidden and take no keys: a Return would run the
  // confirmation again (their screen's start may already be under way).
  if (!fullScreen || isChosen || !chosen) {
    ui::Weak<ui::Responder> self(this);
    eventMonitor = ui::Event::addLocalMonitorForEventsMatchingMask(ui::EventMaskBit::KeyDown, [self](const ui::Event& e) {
      auto* controller = static_cast<QVRecordScreenWindowController*>(self.get());
      return controller ? controller->keyHandler(e) : &e;
    });
    AppDelegate::sharedInstance()->recordWC = this;
  }
  if (fullScreen && isChosen) {
    QVClipView* target = targetView();
    target->handleMouseMoved(nullptr);
    target->startNoteButtonClick();
  }
}

const ui::Event* QVRecordScreenWindowController::keyHandler(const ui::Event& e) {
  consoleLog("%d", e.keyCode);
  if (e.keyCode == ui::KeyCode::Escape) {
    if (timerDuration) timerDuration->invalidate();
    timerDuration.reset();
    cleanup();
    // The recorder drops every controller of this start, this one too: nothing of it is used after.
    if (auto* d = delegate) d->recordScreenWindowControllerDidCancel(this);
    ui::Cursor::arrowCursor().set();
  } else if (e.keyCode == ui::KeyCode::Return) {
    if (QVClipView* target = targetView()) target->startNoteButtonClick();
  }
  return &e;
}

void QVRecordScreenWindowController::cancelClip() {
  AppDelegate* app = AppDelegate::sharedInstance();
  if (timerDuration) timerDuration->invalidate();
  timerDuration.reset();
  cleanup();
  // The recorder drops every controller of this start, this one too: nothing of it is used after.
  if (auto* d = delegate) d->recordScreenWindowControllerDidCancel(this);
  setEnabled(app->chooseViewItemBox, true);
  setEnabled(app->backhomeBtn, true);
}

void QVRecordScreenWindowController::removeEventMonitor() {
  if (eventMonitor) ui::Event::removeMonitor(eventMonitor);
  eventMonitor = 0;
}

void QVRecordScreenWindowController::cleanup() {
  if (window_ && window_->isVisible()) window_->orderOut();
  removeEventMonitor();
  if (recordScreenView_) {
    recordScreenView_->delegate = nullptr;
    recordScreenView_->removeFromSuperview();
  }
  destroyLater(std::move(recordScreenView_));
}

void QVRecordScreenWindowController::orderOutWindow() {
  if (window_) window_->orderOut();
}

void QVRecordScreenWindowController::makeWindowKeyAndOrderFront() {
  if (!window_) return;
  window_->makeKeyAndOrderFront();
}

void QVRecordScreenWindowController::removeRecordScreenViewFromSuperview() {
  if (recordScreenView_) recordScreenView_->removeFromSuperview();
}

// ---------------------------------------------------------------- hover and snapping

void QVRecordScreenWindowController::clipViewMouseMoved(const ui::Event*) {
  QVRecordManager* rec = recorder();
  if (rec->isDisableChangeScreen) return;
  QVClipView* target = targetView();
  if (!target || !screen) return;
  if (!target->haveSetClearColor) {
    target->layer()->setBackgroundColor(ui::Color::clearColor());
    target->haveSetClearColor = true;
  }
  const ui::Size size = target->bounds().size;
  if (rec->recordVideoType == QVRecordVideoTypeFullScreen) {
    lastWindowRect = wholeScreenRect(size, scale());
  } else {
    ChooseWindowRectInScreen(rec->arrayRect);
  }
  lastWindowRect = clampedCandidate(lastWindowRect, size, scale());
  const std::optional<ScreenDescription> chosen = chosenScreen();
  rec->setScreen(chosen);
  rec->setScreenNumber(chosen ? chosen->displayID : 0);
  consoleLog("__func:%s %d screen:%s %d,%d", "-[QVRecordScreenWindowController clipViewMouseMoved:]", __LINE__,
             screenText(screen).c_str(), static_cast<int>(screen->displayID), chosen ? static_cast<int>(chosen->displayID) : 0);
  target->setFrameForContentView(lastWindowRect);
}

void QVRecordScreenWindowController::ChooseWindowRectInScreen(const std::vector<PlistDict>& windows) {
  if (recorder()->isDisableChangeScreen || !screen) return;
  consoleLog("__func:%s %d screen:%s", "-[QVRecordScreenWindowController ChooseWindowRectInScreen:]", __LINE__,
             screenText(screen).c_str());
  AppDelegate* app = AppDelegate::sharedInstance();
  const ui::Point p = mouseLocation();
  // The window list and the recorder's screens come from the same window server: mirror against its base screen.
  const auto& env = recorder()->env;
  const std::vector<ScreenDescription> all = env.screens ? env.screens() : std::vector<ScreenDescription>{};
  std::vector<ui::Rect> frames;
  for (const auto& s : all) frames.push_back(ui::Rect(s.frame.x, s.frame.y, s.frame.width, s.frame.height));
  const Snap snap = snapWindow(windows, p, SnipUtil::baseScreenHeight(frames, frames.empty() ? ui::Rect() : frames.front()));
  snappedWindowSize_.reset();
  if (snap.found) {
    // What the recorder will make of the window's bounds.
    const QRectF even = compositor::evenRect(QRectF(snap.rect.origin.x, snap.rect.origin.y, snap.rect.size.width, snap.rect.size.height));
    snappedWindowSize_ = ui::Size{even.width(), even.height()};
    app->selectedWindowNumber = snap.windowNumber;
    app->selectedWindowName = snap.windowName;
    takeCandidate(snap.rect);
  } else {
    // Bare desktop: the root has no entry in the window list; the desktop stands for the whole screen.
    app->selectedWindowNumber = 0;
    app->selectedWindowName = std::string("Desktop");
    takeCandidate(ui::Rect(screen->frame.x, screen->frame.y, screen->frame.width, screen->frame.height));
  }
  consoleLog("self.lastWindowRect:{{%g, %g}, {%g, %g}}", lastWindowRect.origin.x, lastWindowRect.origin.y,
             lastWindowRect.size.width, lastWindowRect.size.height);
}

void QVRecordScreenWindowController::takeCandidate(const ui::Rect& w) {
  const std::optional<ScreenDescription> m = screenUnderPointer();
  if (m && screen && *m == *screen) {
    if (window_ && !window_->isKeyWindow()) makeWindowKeyAndOrderFront();
  } else if (m) {
    recorder()->changeKeyWindowWithScreen(*m);
  }
  // The window's pixels on this screen, in the overlay's points.
  const double k = scale();
  const ui::Rect c = screen ? w.offsetBy(-screen->frame.x, -screen->frame.y) : w;
  lastWindowRect = ui::Rect(c.origin.x / k, c.origin.y / k, floor4(c.size.width / k, k), floor4(c.size.height / k, k));
}

std::optional<ui::Size> QVRecordScreenWindowController::recordedSizeOfContentFrame(const QVClipView& view,
                                                                                 const ui::Rect& frame) const {
  // A window recording records the chosen window's own bounds (bare desktop: the region, as an area's).
  if (recorder()->recordVideoType == QVRecordVideoTypeWindow && snappedWindowSize_) return snappedWindowSize_;
  return selectedRegionForContentFrame(frame, view.bounds().size, scale()).size;
}

void QVRecordScreenWindowController::recordViewDidShowToolBar(QVClipView&) {
  if (delegate) delegate->recordScreenWindowControllerDidSelectRegion(this);
}

// ---------------------------------------------------------------- confirmation

void QVRecordScreenWindowController::recordStartNote() {
  QVRecordManager* rec = recorder();
  const std::vector<ScreenDescription> all = rec->env.screens ? rec->env.screens() : std::vector<ScreenDescription>{};
  const ui::PopUpButton* pop = AppDelegate::sharedInstance()->screenItempopBtn;
  if (rec->recordVideoType == QVRecordVideoTypeFullScreen && pop && pop->numberOfItems() >= 2) selectedScreen = chosenScreen();
  if (!selectedScreen) selectedScreen = screenUnderPointer();
  if (!selectedScreen) selectedScreen = screen;
  rec->setScreen(selectedScreen);
  rec->setScreenNumber(selectedScreen ? selectedScreen->displayID : 0);
  rec->isDisableChangeScreen = true;
  consoleLog("%s %d : %d", "-[QVRecordScreenWindowController recordStartNote]", __LINE__, static_cast<int>(rec->screenNumber()));

  removeEventMonitor();
  if (delegate) delegate->recordScreenWindowControllerRemoveEventMonitor(this);
  // The overlay takes keys only while the user chooses: from here on they go where they went before it opened,
  // so the user can type during the recording and the hot keys reach the monitors.
  for (ui::Window* w : shadeWindows) {
    w->setIgnoresMouseEvents(true);
    w->resignKeyWindow();
  }

  // The overlays of the other screens close.
  auto& list = rec->recordWindowControllerArray;
  for (auto it = list.begin(); it != list.end();) {
    if (it->get() != this && !((*it)->screen && rec->screen() && *(*it)->screen == *rec->screen())) {
      std::unique_ptr<::QVRecordScreenWindowController> other = std::move(*it);
      it = list.erase(it);
      other->setDelegate(nullptr);
      other->cleanup();
    } else {
      ++it;
    }
  }

  QVClipView* target = targetView();
  if (!target) return;
  if (NRCropBorderView* border = target->cropBorderView()) {
    border->setHideHandleRect(true);
    border->setBorderColor(ui::Color::cyanColor());
  }
  if (ui::TextField* hint = target->indicatorField()) hint->setHidden(true);
  if (window_) rec->timing.lock()->exceptWinodwArray = {static_cast<int64_t>(window_->windowNumber())};

  const ui::Rect content = target->contentView() ? target->contentView()->frame() : ui::Rect();
  selectedRegion = selectedRegionForContentFrame(content, target->bounds().size, scale());

  ui::Weak<ui::Responder> self(this);
  ui::AnimationContext::runAnimationGroup([target](ui::AnimationContext&) { target->animator().setValue("overlayAlpha", 0.1); },
                                          [self] {
                                            if (auto* c = static_cast<QVRecordScreenWindowController*>(self.get()))
                                              c->showCircleDownCounter();
                                          });
}

void QVRecordScreenWindowController::showCircleDownCounter() {
  QVRecordManager* rec = recorder();
  AppDelegate* app = AppDelegate::sharedInstance();
  rec->isDisableChangeScreen = true;
  setEnabled(app->backhomeBtn, false);
  setEnabled(app->chooseViewItemBox, false);
  setEnabled(app->frameItemBox, false);
  setEnabled(app->fpstemBox, false);
  setEnabled(app->audioItemBox, false);
  QVClipView* target = targetView();
  if (target) target->removeIndicatorView();

  if (!app->isShowReverseTime) {
    ui::Weak<ui::Responder> self(this);
    timerDuration = ui::Timer::scheduledTimer(0.5, true, [self](ui::Timer&) {
      if (auto* c = static_cast<QVRecordScreenWindowController*>(self.get())) c->timerDurationTimeOut();
    });
    startRecording();
    return;
  }
  ui::View* content = target ? target->contentView() : nullptr;
  if (!content) {
    startRecording();
    return;
  }
  const int side = ringSide(content->bounds().size);
  const float seconds = countdownSeconds(foundation::UserDefaults::standard().objectForKey("RECORDTIME_DURATION"));
  consoleLog("countdown: %.f s", seconds);
  CircleCounterView* ring = CircleDownCounter::showCircleDownWithSeconds(seconds, *content, ui::Size{double(side), double(side)}, 0);
  ring_.reset(ring);
  ring->delegate = this;
  ring->numberColor = ui::Color::whiteColor();
  ring->numberFont = ui::Font::fontWithName("Courier-Bold", 60);
  ring->circleColor = ui::Color::whiteColor();
  ring->circleBorderWidth = 10;
}

void QVRecordScreenWindowController::counterDownFinished(CircleCounterView& counter) {
  consoleLog("%s", "-[QVRecordScreenWindowController counterDownFinished:]");
  ui::Weak<ui::Responder> self(this);
  ui::Weak<CircleCounterView> ring(&counter);
  ui::AnimationContext::runAnimationGroup(
      [&counter](ui::AnimationContext& ctx) {
        ctx.duration = 0;
        counter.animator().setAlphaValue(0);
        counter.animator().removeFromSuperview();
      },
      [self, ring] {
        if (CircleCounterView* r = ring.get()) r->delegate = nullptr;
        auto* c = static_cast<QVRecordScreenWindowController*>(self.get());
        if (!c) return;
        c->ring_.reset(nullptr);
        c->startRecording();
      });
}

// ---------------------------------------------------------------- recording

void QVRecordScreenWindowController::refuseRegion(const std::string& why) {
  consoleLog("recording not started: %s", why.c_str());
  abandonStart(LanguageManager::localizedStringForKey("Alert_Region_TooSmall"));
}

void QVRecordScreenWindowController::refuseStart() {
  consoleLog("recording not started: the encoder did not start");
  AppDelegate* app = AppDelegate::sharedInstance();
  QVRecordManager* rec = recorder();
  auto* d = delegate;
  if (timerDuration) timerDuration->invalidate();
  timerDuration.reset();
  cleanup();
  rec->isDisableChangeScreen = false;
  // The recorder drops this controller with the others of its start; the main window takes its controls
  // back and tells the user.
  if (d) d->recordScreenWindowControllerDidCancel(this);
  app->recordStartRefused();
}

void QVRecordScreenWindowController::abandonStart(const std::string& message) {
  AppDelegate* app = AppDelegate::sharedInstance();
  QVRecordManager* rec = recorder();
  auto* d = delegate;
  if (timerDuration) timerDuration->invalidate();
  timerDuration.reset();
  cleanup();
  setEnabled(app->chooseViewItemBox, true);
  setEnabled(app->backhomeBtn, true);
  setEnabled(app->frameItemBox, true);
  setEnabled(app->fpstemBox, true);
  setEnabled(app->audioItemBox, true);
  setEnabled(app->screenItempopBtn, true);
  rec->isDisableChangeScreen = false;
  // The recorder drops this controller with the others of its start.
  if (d) d->recordScreenWindowControllerDidCancel(this);
  if (rec->env.showAlert) rec->env.showAlert(message);
}

void QVRecordScreenWindowController::startRecording() {
  QVRecordManager* rec = recorder();
  if (rec->status != QVRecordStatusStopped) return;
  if (selectedRegion.size.width < 2 || selectedRegion.size.height < 2) {
    char why[96];
    std::snprintf(why, sizeof why, "the region %gx%g is smaller than 2x2 pixels", selectedRegion.size.width,
                  selectedRegion.size.height);
    refuseRegion(why);
    return;
  }
  status = QVRecordStatusRecording;
  AppDelegate* app = AppDelegate::sharedInstance();
  app->outputPath = AppDelegate::createoutputPath(true);
  EncodeManager* encoder = rec->encodeManager();
  encoder->fps = app->fps.load();
  encoder->videoBitrate = videoBitrateForQuality(app->framItemIndex);
  encoder->imageSize = EncodeImageSize{selectedRegion.size.width, selectedRegion.size.height};

  // The overlay takes no part in the picture: the region is cut out of it. Without a compositing manager it
  // would cover the rest of the screen with the picture taken when it opened: it keeps only the border.
  if (window_) {
    const double k = scale();
    const ui::Rect hole(selectedRegion.origin.x / k, selectedRegion.origin.y / k, selectedRegion.size.width / k,
                        selectedRegion.size.height / k);
    if (overlay::compositorRuns()) {
      overlay::cutOut(*window_, hole);
    } else {
      if (recordScreenView_) recordScreenView_->setDesktopSnapshot(ui::Image());
      overlay::shapeToBorder(*window_, hole, kBorderWidth);
    }
  }
  // The capture rectangle is in the recorder's screen space: the region moves with its screen's origin.
  const double ox = screen ? screen->frame.x : 0, oy = screen ? screen->frame.y : 0;
  rec->setCaptureRect({selectedRegion.origin.x + ox, selectedRegion.origin.y + oy, selectedRegion.size.width,
                       selectedRegion.size.height});
  ui::Weak<ui::Responder> self(this);
  const bool started = rec->startRecording();
  if (!self) return;
  if (!started) {
    status = QVRecordStatusStopped;
    refuseStart();
    return;
  }
  app->setRecordingChoicesEnabled(false);
  // Nothing of the countdown kept the keyboard.
  for (ui::Window* w : shadeWindows) w->resignKeyWindow();

  if (app->recordBtn) app->recordBtn->setImage(ui::Image::imageNamed("btnStopRecord_Normal"));
  if (app->onlyAudio_AudioTypeIm && app->onlyAudio_AudioTypeIm->superview()) app->onlyAudio_AudioTypeIm->superview()->setHidden(true);
  if (app->recordingTimeBgView) app->recordingTimeBgView->setHidden(false);
  if (app->framIm && app->framIm->superview()) app->framIm->superview()->setHidden(true);
  if (app->fpsIm && app->fpsIm->superview()) app->fpsIm->superview()->setHidden(true);
  if (app->captrueIm && app->captrueIm->superview()) {
    app->captrueIm->superview()->setHidden(false);
    app->captrueIm->superview()->setFrame(ui::Rect(316, -5, 100, 90));
  }
  if (app->pauseOrReume) app->pauseOrReume->setHidden(false);
  if (app->audioIm && app->audioIm->superview()) app->audioIm->superview()->setHidden(true);
  setEnabled(app->backhomeBtn, false);
  setEnabled(app->audioItemBox, false);
  setEnabled(app->audioExtensionBox, false);
  setEnabled(app->captrueItemBox, false);

  // The controllers of the screens not recorded go (with the whole screen, those made after this one
  // confirmed itself are still listed).
  {
    auto& list = rec->recordWindowControllerArray;
    for (auto it = list.begin(); it != list.end();) {
      if (it->get() != this && !((*it)->screen && rec->screen() && *(*it)->screen == *rec->screen())) {
        std::unique_ptr<::QVRecordScreenWindowController> other = std::move(*it);
        it = list.erase(it);
        other->setDelegate(nullptr);
        other->cleanup();
        destroyLater(std::move(other));
      } else {
        ++it;
      }
    }
  }
  if (rec->recordVideoType == QVRecordVideoTypeFullScreen) {
    auto& list = rec->recordWindowControllerArray;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if ((*it)->screen && rec->screen() && *(*it)->screen == *rec->screen()) {
        std::unique_ptr<::QVRecordScreenWindowController> dropped = std::move(*it);
        list.erase(it);
        dropped->setDelegate(nullptr);
        dropped->orderOutWindow();
        // This controller may be the one dropped: its label timer keeps it until the recording ends, else it
        // goes once the current call has returned.
        if (dropped.get() == this && timerDuration) lingering().push_back(std::move(dropped));
        else destroyLater(std::move(dropped));
        break;
      }
    }
  }
}

void QVRecordScreenWindowController::timerDurationTimeOut() {
  QVRecordManager* rec = recorder();
  if (rec->status == QVRecordStatusStopped) {
    if (timerDuration) timerDuration->invalidate();
    timerDuration.reset();
    auto& kept = lingering();
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->get() == this) {
        std::unique_ptr<::QVRecordScreenWindowController> self = std::move(*it);
        kept.erase(it);
        destroyLater(std::move(self));
        break;
      }
    return;
  }
  EncodeManager* encoder = rec->encodeManager();
  const long s = static_cast<long>(encoder->countRecordedDuration() / 1000);
  if (s < 0) {
    consoleLog("get error record duration= %d", static_cast<int>(s));
    return;
  }
  AppDelegate* app = AppDelegate::sharedInstance();
  if (app->recordCurrentTimelabel) app->recordCurrentTimelabel->setStringValue(timeLabelText(s));
  const std::string size = sizeLabelText(encoder->filesize(), app->systemFreeSpace());
  if (app->recordFileSizelabel) app->recordFileSizelabel->setStringValue(size);
  if (app->audioFileSizeLabel) app->audioFileSizeLabel->setStringValue(size);
}

void QVRecordScreenWindowController::pauseRecording() {
  QVRecordManager* rec = recorder();
  status = QVRecordStatusPaused;
  if (rec->recordAudioType != QVRecordAudioTypeNone) rec->isWorking = false;
  AppDelegate* app = AppDelegate::sharedInstance();
  if (app->pauseOrReume) app->pauseOrReume->setImage(ui::Image::imageNamed("btnStartRecrord_Normal"));
  if (timerDuration) timerDuration->invalidate();
}

void QVRecordScreenWindowController::resumeRecording() {
  QVRecordManager* rec = recorder();
  status = QVRecordStatusResumed;
  ui::Weak<ui::Responder> self(this);
  timerDuration = ui::Timer::scheduledTimer(0.5, true, [self](ui::Timer&) {
    if (auto* c = static_cast<QVRecordScreenWindowController*>(self.get())) c->timerDurationTimeOut();
  });
  timerDurationTimeOut();
  if (rec->recordAudioType != QVRecordAudioTypeNone) rec->isWorking = true;
  AppDelegate* app = AppDelegate::sharedInstance();
  if (app->pauseOrReume) app->pauseOrReume->setImage(ui::Image::imageNamed("btnPauseRecord_Normal"));
}

void QVRecordScreenWindowController::stopRecording() {
  QVRecordManager* rec = recorder();
  rec->encodeManager()->stopEncoderEncode();
  rec->stopCapture();
  if (timerDuration) timerDuration->invalidate();
  timerDuration.reset();
  orderOutWindow();
  removeRecordScreenViewFromSuperview();
  status = QVRecordStatusStopped;
}

}  // namespace selection
