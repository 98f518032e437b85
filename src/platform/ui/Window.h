#pragma once
// Windows and panels. A window's frame is its content rectangle in global screen coordinates (origin at the
// bottom left of the main screen, y up); the window manager's decorations, where there are any, lie outside it.
// The window's root view (the frame view) fills the frame and holds the content view.
//
// Levels: windows above WindowLevel::Normal keep their order among themselves, by number. Every order-front
// restacks the raised windows by level (ties: the one ordered front last is on top), so floating < the region
// overlay (1020) < the drawing windows (shielding + 0..4: canvas, whiteboard, palette, colour and font panels)
// hold whichever was shown last: what is drawn on the screen stays above the overlay of the region being
// recorded. Changing the level of a shown window restacks at once.
//
// A screen-wide overlay (region selection, the countdown, the drawing canvas):
//   auto w = std::make_unique<ui::Window>(screen.frame(), ui::WindowStyleMask::Borderless);
//   w->setBypassesWindowManager(true);   // before the first show: no frame, placed and stacked by us alone
//   w->setLevel(1020);
//   if (!ui::Window::compositingManagerRunning()) { /* no see-through veil: cut a hole instead */
//     w->setShapeRegion(ui::Window::rectsOutside(w->frameView()->bounds(), hole)); }
//   w->setInputRegion({toolbarRect});    // clicks elsewhere reach the windows below
//   w->makeKeyAndOrderFront();           // takes the keyboard; orderOut() gives it back to whoever had it
// setIgnoresMouseEvents, setLevel and setStyleMask on a shown window change it in place, without hiding it.
// Regions are in window coordinates (origin bottom left); they follow the window's size. Each edge goes to the
// nearest device pixel, so a region worked out in device pixels and divided by the scale is shaped exactly.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Color.h"
#include "Geometry.h"
#include "Responder.h"
#include "Screen.h"
#include "View.h"

class QWidget;

namespace ui {

class FieldEditor;
class WindowController;
namespace detail { class WindowWidget; class ViewWidget; class Dispatch; class InputFilter; }

namespace WindowStyleMask {
constexpr uint32_t Borderless = 0;
constexpr uint32_t Titled = 1 << 0;
constexpr uint32_t Closable = 1 << 1;
constexpr uint32_t Miniaturizable = 1 << 2;
constexpr uint32_t Resizable = 1 << 3;
constexpr uint32_t UtilityWindow = 1 << 4;
constexpr uint32_t NonactivatingPanel = 1 << 7;
constexpr uint32_t HUDWindow = 1 << 13;
constexpr uint32_t FullSizeContentView = 1 << 15;
}  // namespace WindowStyleMask

// Levels: above the normal level a window stays on top of normal windows.
namespace WindowLevel {
constexpr int Normal = 0;
constexpr int Floating = 3;
constexpr int ModalPanel = 8;
constexpr int MainMenu = 24;
constexpr int Status = 25;
constexpr int PopUpMenu = 101;
constexpr int ScreenSaver = 1000;
constexpr int Shielding = 2147483628;
}  // namespace WindowLevel

enum class WindowButton { Close, Miniaturize, Zoom };
enum class WindowTitleVisibility { Visible = 0, Hidden = 1 };

class Window;

class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  virtual bool windowShouldClose(Window&) { return true; }
  virtual void windowWillClose(Window&) {}
  virtual void windowDidBecomeKey(Window&) {}
  virtual void windowDidResignKey(Window&) {}
  virtual void windowDidBecomeMain(Window&) {}
  virtual void windowDidResignMain(Window&) {}
  virtual void windowDidResize(Window&) {}
  virtual void windowDidMove(Window&) {}
};

class Window : public Responder {
 public:
  Window(const Rect& contentRect, uint32_t styleMask);
  ~Window() override;

  // --- Frame
  Rect frame() const;
  void setFrame(const Rect& frame, bool display = true);
  void setFrameOrigin(Point origin);
  void setFrameTopLeftPoint(Point topLeft);
  void setContentSize(Size size);
  Rect contentRectForFrameRect(const Rect& r) const { return r; }
  Rect frameRectForContentRect(const Rect& r) const { return r; }
  // Centred horizontally on its screen's visible frame and a little above the middle (a third of the free
  // height above, two thirds below), as the platform centres windows.
  void center();
  Size minSize() const { return minSize_; }
  void setMinSize(Size s);
  Size maxSize() const { return maxSize_; }
  void setMaxSize(Size s);
  Screen screen() const;
  // Device pixels per point on the screen the window is on.
  double backingScaleFactor() const;

  Point convertPointToScreen(Point p) const;
  Point convertPointFromScreen(Point p) const;
  Rect convertRectToScreen(const Rect& r) const;
  Rect convertRectFromScreen(const Rect& r) const;
  Point mouseLocationOutsideOfEventStream() const;
  // The pointer's location from the last event the window saw (no server round trip), else none.
  std::optional<Point> lastKnownMouseLocation() const {
    return knowsMouse_ ? std::optional<Point>(lastMouse_) : std::nullopt;
  }

  // --- Views
  View* contentView() const { return contentView_; }
  void setContentView(std::unique_ptr<View> view);
  void setContentView(View* view);
  View* frameView() const { return frameView_.get(); }

  // --- Look and behaviour
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  uint32_t styleMask() const { return styleMask_; }
  void setStyleMask(uint32_t mask);
  int level() const { return level_; }
  void setLevel(int level);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque);
  const Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& c);
  double alphaValue() const { return alpha_; }
  void setAlphaValue(double a);
  bool hasShadow() const { return hasShadow_; }
  void setHasShadow(bool s) { hasShadow_ = s; }
  bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
  void setIgnoresMouseEvents(bool ignores);
  bool isMovableByWindowBackground() const { return movableByBackground_; }
  void setMovableByWindowBackground(bool m) { movableByBackground_ = m; }
  WindowTitleVisibility titleVisibility() const { return titleVisibility_; }
  void setTitleVisibility(WindowTitleVisibility v);
  bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
  // A hidden title on a transparent title bar leaves no frame of the window manager: the window draws its own
  // title strip (TitleBar).
  void setTitlebarAppearsTransparent(bool t);
  bool isStandardWindowButtonHidden(WindowButton b) const;
  void setStandardWindowButtonHidden(WindowButton b, bool hidden);
  // Shown in the title after the window's own (the application's badge, where the window shows it).
  void setTitleSuffix(const std::string& suffix);

  // --- Overlays and shapes (see the top of this file)
  bool bypassesWindowManager() const { return bypassesWM_; }
  // Takes effect at the next show when the window is already on screen.
  void setBypassesWindowManager(bool bypass);
  // Only inside these rectangles is the window drawn and seen, by the user and by screen grabs; elsewhere
  // what lies below shows through. Without a compositing manager this is the only way to see through.
  void setShapeRegion(const std::vector<Rect>& visible);
  void clearShapeRegion();
  const std::optional<std::vector<Rect>>& shapeRegion() const { return shape_; }
  // Only inside these rectangles does the window take the mouse; elsewhere presses reach what lies below.
  void setInputRegion(const std::vector<Rect>& rects);
  void clearInputRegion();
  const std::optional<std::vector<Rect>>& inputRegion() const { return input_; }
  // `bounds` less `hole`: up to four rectangles, for a shape with a hole in it.
  static std::vector<Rect> rectsOutside(const Rect& bounds, const Rect& hole);
  // Whether a compositing manager runs: only then do translucent windows blend with what lies below. Windows
  // made without one are opaque (their clear parts show their background colour at full alpha).
  static bool compositingManagerRunning();

  // --- Ordering and key status
  void makeKeyAndOrderFront();
  void orderFront();
  void orderFrontRegardless();
  void orderBack();
  void orderOut();
  void makeKeyWindow();
  // An overlay that took the keyboard gives it back to the window that had it (the user goes on typing there);
  // no-op for other windows.
  void resignKeyWindow();
  void makeMainWindow();
  bool isVisible() const;
  virtual bool isKeyWindow() const;
  bool isMainWindow() const;
  virtual bool canBecomeKeyWindow() const;
  virtual bool canBecomeMainWindow() const;
  // Hides the window after telling the delegate windowWillClose.
  void close();
  // As the close button: asks the delegate windowShouldClose first.
  void performClose();

  // --- First responder
  Responder* firstResponder() const;
  bool makeFirstResponder(Responder* responder);
  // The window's shared text editor, made on first use when `create`.
  FieldEditor* fieldEditor(bool create);

  WindowDelegate* delegate() const { return delegate_; }
  void setDelegate(WindowDelegate* d) { delegate_ = d; }
  WindowController* windowController() const;
  void setWindowController(WindowController* c);

  // Cursor rectangles of the views: while disabled they set no cursor.
  void disableCursorRects();
  void enableCursorRects();
  bool areCursorRectsEnabled() const { return cursorRectsEnabled_; }
  // Has every view (or one view) rebuild its cursor rectangles, and applies them.
  void resetCursorRects();
  void invalidateCursorRectsForView(View* view);

  // The X window id once the window exists on the display, else 0.
  uint64_t windowNumber() const;
  void display();

  // Runs the press tracking of a control: delivers each drag to `onDrag` until the button is released and
  // answers the release (its location is the last known one when the press ended another way).
  Event trackMouse(const Event& press, const std::function<void(const Event&)>& onDrag);

  bool performKeyEquivalent(const Event& e) override;
  void mouseDown(const Event& e) override;
  void mouseDragged(const Event& e) override;
  void mouseUp(const Event& e) override;
  Responder* nextResponder() const override;

  QWidget* widget() const;

 private:
  friend class detail::WindowWidget;
  friend class detail::ViewWidget;
  friend class detail::Dispatch;
  friend class detail::InputFilter;
  friend class FieldEditor;
  friend class Application;
  friend class View;
  void trackingMoved(const Event& e);
  void trackingReleased(const Event& e);
  void endTracking();
  void pointerLeft();
  void applyFlags();
  void applyTitle();
  void applySizeLimits();
  void frameChangedByQt(bool resized, bool moved);
  void keyStatusChanged(bool key);
  void updateTracking(const Event* moveOrNone);
  struct PendingTrack {
    std::shared_ptr<TrackingArea> area;
    EventType type;
  };
  void trackDescend(View* v, Point inSuperview, bool move, std::vector<PendingTrack>& out);
  void noteAreaInside(const std::shared_ptr<TrackingArea>& area);
  void setFirstResponderDirect(Responder* r) { first_.reset(r); }
  void applyShapes();
  void applyCursorRects(Point locationInWindow);
  void restackRaised();
  void takeKeyboard();
  void giveKeyboardBack();

  std::unique_ptr<detail::WindowWidget> widget_;
  Rect frame_;
  std::unique_ptr<View> frameView_;
  View* contentView_ = nullptr;
  std::string title_;
  std::string titleSuffix_;
  uint32_t styleMask_;
  int level_ = WindowLevel::Normal;
  bool opaque_ = true;
  Color backgroundColor_ = Color::windowBackgroundColor();
  double alpha_ = 1;
  bool hasShadow_ = true;
  bool ignoresMouseEvents_ = false;
  bool movableByBackground_ = false;
  WindowTitleVisibility titleVisibility_ = WindowTitleVisibility::Visible;
  bool titlebarTransparent_ = false;
  bool zoomHidden_ = false, miniaturizeHidden_ = false, closeHidden_ = false;
  Size minSize_{0, 0};
  Size maxSize_{1e7, 1e7};
  WindowDelegate* delegate_ = nullptr;
  Weak<Responder> first_;
  std::unique_ptr<FieldEditor> fieldEditor_;
  Weak<Responder> controller_;
  struct Tracking;
  Tracking* tracking_ = nullptr;
  bool moving_ = false;
  Point moveStartMouse_, moveStartOrigin_;
  bool wasKey_ = false;
  bool bypassesWM_ = false;
  std::optional<std::vector<Rect>> shape_;
  std::optional<std::vector<Rect>> input_;
  uint64_t orderSeq_ = 0;         // when the window was last ordered front
  uint64_t focusBefore_ = 0;      // the X window that had the keyboard before this overlay took it
  bool holdsKeyboard_ = false;
  bool cursorRectsEnabled_ = true;
  std::vector<std::shared_ptr<TrackingArea>> insideAreas_;  // the areas the pointer is in
  std::vector<PendingTrack> pendingTrack_;                  // reused by every pass
  int trackingDepth_ = 0;
  Point lastMouse_;        // the pointer's last location seen by the tracking, in window coordinates
  bool knowsMouse_ = false;
  std::optional<Cursor> rectCursor_;  // the cursor rectangle's cursor now shown, else none
  bool constructed_ = false;     // set at the first show or key request: virtual answers count from then on
};

// A panel: a window for tools and palettes.
class Panel : public Window {
 public:
  Panel(const Rect& contentRect, uint32_t styleMask);
  bool isFloatingPanel() const { return level() >= WindowLevel::Floating; }
  void setFloatingPanel(bool f) { setLevel(f ? WindowLevel::Floating : WindowLevel::Normal); }
  bool becomesKeyOnlyIfNeeded = false;
  bool worksWhenModal = false;
  bool hidesOnDeactivate = false;
  bool canBecomeMainWindow() const override { return false; }
};

}  // namespace ui
