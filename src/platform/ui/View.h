#pragma once
// Views: a rectangle of a window that draws itself and handles the mouse. A view's frame is in its superview's
// coordinates, origin at the bottom left and y up (top left and y down when the superview is flipped); the view
// places its Qt widget from it, again whenever the superview changes size, so an unflipped view stays anchored
// to the bottom of its superview.
//
// Ownership: a subview added as std::unique_ptr belongs to its superview and dies with it; a subview added by
// pointer stays its owner's, and leaves the superview when it dies. removeFromSuperview() detaches a view; one
// that belonged to its superview is destroyed once control is back in the event loop that was running (never
// inside a modal, menu or tracking loop begun after the removal), unless it was added again by then. A view
// that is to come back is taken with takeFromSuperview() and held; other references to views are Weak<>.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Animation.h"
#include "Coder.h"
#include "Cursor.h"
#include "Geometry.h"
#include "GraphicsContext.h"
#include "Layer.h"
#include "Responder.h"
#include "TrackingArea.h"

class QWidget;

namespace ui {

class Window;
namespace detail { class ViewWidget; class Dispatch; }

// Autoresizing mask bits.
namespace AutoresizingMask {
constexpr uint32_t NotSizable = 0;
constexpr uint32_t MinXMargin = 1;
constexpr uint32_t WidthSizable = 2;
constexpr uint32_t MaxXMargin = 4;
constexpr uint32_t MinYMargin = 8;
constexpr uint32_t HeightSizable = 16;
constexpr uint32_t MaxYMargin = 32;
}  // namespace AutoresizingMask

enum class WindowOrderingMode { Below = -1, Out = 0, Above = 1 };

// Posted through foundation::NotificationCenter with the view as the object when a view that posts them
// changes its bounds (a clip view scrolling): observe it with the clip view as the object.
inline constexpr const char* ViewBoundsDidChangeNotification = "NSViewBoundsDidChangeNotification";

class View : public Responder {
 public:
  explicit View(const Rect& frame = Rect());
  explicit View(const Coder& coder);
  ~View() override;

  // --- Geometry
  const Rect& frame() const { return frame_; }
  virtual void setFrame(const Rect& frame);
  void setFrameOrigin(Point origin);
  void setFrameSize(Size size);
  Rect bounds() const { return Rect(boundsOrigin_, frame_.size); }
  void setBoundsOrigin(Point origin);
  // Whether a change of the bounds posts ViewBoundsDidChangeNotification.
  bool postsBoundsChangedNotifications = true;
  virtual bool isFlipped() const { return flipped_; }
  void setFlipped(bool flipped);
  uint32_t autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(uint32_t mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews = true;
  virtual void resizeSubviewsWithOldSize(Size oldSize);
  virtual void resizeWithOldSuperviewSize(Size oldSize);

  // Conversions; a view of none means the window's coordinates.
  Point convertPointFromView(Point p, const View* from) const;
  Point convertPointToView(Point p, const View* to) const;
  Rect convertRectFromView(const Rect& r, const View* from) const;
  Rect convertRectToView(const Rect& r, const View* to) const;
  // The design's spelling: convertPoint:fromView: / convertRect:toView:.
  Point convertPoint(Point p, const View* from) const { return convertPointFromView(p, from); }
  Rect convertRect(const Rect& r, const View* to) const { return convertRectToView(r, to); }
  // The part of the bounds not clipped by an ancestor.
  Rect visibleRect() const;
  // The deepest visible view under a point of the superview's coordinates, else none.
  virtual View* hitTest(Point pointInSuperview);
  bool mouseInRect(Point p, const Rect& r) const { return r.containsPoint(p, isFlipped()); }

  // --- Hierarchy
  View* superview() const { return superview_; }
  const std::vector<View*>& subviews() const { return subviews_; }
  Window* window() const;
  template <class V>
  V* addSubview(std::unique_ptr<V> view, WindowOrderingMode place = WindowOrderingMode::Above,
                View* relativeTo = nullptr) {
    V* raw = view.release();
    insertSubview(raw, true, place, relativeTo);
    return raw;
  }
  void addSubview(View* view, WindowOrderingMode place = WindowOrderingMode::Above, View* relativeTo = nullptr);
  void removeFromSuperview();
  std::unique_ptr<View> takeFromSuperview();
  // Removed while owned and not yet destroyed (see the top of this file).
  bool isDisposing() const { return disposing_ && !superview_; }
  bool isDescendantOf(const View* ancestor) const;
  // Self or the nearest descendant (breadth first) with the tag.
  View* viewWithTag(long tag);
  long tag() const { return tag_; }
  virtual void setTag(long tag) { tag_ = tag; }

  virtual void viewWillMoveToSuperview(View* newSuperview) {}
  virtual void viewDidMoveToSuperview() {}
  virtual void viewWillMoveToWindow(Window* newWindow) {}
  virtual void viewDidMoveToWindow() {}

  // --- Look
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  bool isHiddenOrHasHiddenAncestor() const;
  double alphaValue() const { return alpha_; }
  void setAlphaValue(double alpha);
  bool wantsLayer() const { return wantsLayer_; }
  void setWantsLayer(bool wants);
  // The view's layer; made (and the view made layer-backed) on first use.
  Layer* layer();
  void setNeedsDisplay(bool needs = true);
  void setNeedsDisplayInRect(const Rect& r);
  void display();  // draws at once
  // Draws the view's own content; the layer's background is already drawn, subviews draw after.
  virtual void drawRect(const Rect& dirtyRect, GraphicsContext& context) {}
  const std::string& toolTip() const { return toolTip_; }
  void setToolTip(const std::string& tip);

  // --- Animation (Animation.h)
  Animator animator() { return Animator(this); }
  // The view's own animatable properties: the current value of `key`, else none (not animatable).
  virtual std::optional<AnimatableValue> animatableValue(const std::string& key) const { return std::nullopt; }
  virtual void setAnimatableValue(const std::string& key, const AnimatableValue& value) {}

  bool needsLayout() const { return needsLayout_; }
  void setNeedsLayout(bool needs = true);
  virtual void layout() {}
  void layoutSubtreeIfNeeded();

  // --- Mouse tracking
  void addTrackingArea(std::shared_ptr<TrackingArea> area);
  void removeTrackingArea(const TrackingArea* area);
  const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return trackingAreas_; }
  // Called when the view's geometry or window changed; a view that keeps its areas up to date overrides it.
  virtual void updateTrackingAreas() {}
  void addCursorRect(const Rect& r, const Cursor& cursor);
  void discardCursorRects();
  virtual void resetCursorRects() {}
  // The cursor of the view's cursor rects at a point of its own coordinates, else none.
  const Cursor* cursorAtPoint(Point p) const;

  virtual bool mouseDownCanMoveWindow() const { return true; }
  Responder* nextResponder() const override;

  // The Qt widget that shows this view (for the layer's own code and for tests).
  QWidget* widget() const;

 protected:
  // The widget that native children (editors, scroll bars) are put in.
  QWidget* hostWidget() const;
  // A subclass that wants to draw more than drawRect calls this from a Qt paint to draw layer, content and
  // shape sublayers.
  void paintView(const Rect& dirtyRect);

 private:
  friend class Window;
  friend class detail::ViewWidget;
  friend class detail::Dispatch;
  friend class Layer;
  friend class ShapeLayer;
  void insertSubview(View* view, bool owned, WindowOrderingMode place, View* relativeTo);
  void detachFromSuperview();
  void placeWidget();
  void placeSubviewWidgets();
  void restackSubviewWidget(View* view);
  void propagateWindow(Window* oldWindow, Window* newWindow);
  void geometryChanged();
  void applyMaskToWidget();
  // A point of the superview's coordinates (the window's, for a root view) in this view's own.
  Point pointFromSuperview(Point p) const;

  Rect frame_;
  Point boundsOrigin_;
  bool flipped_ = false;
  uint32_t autoresizingMask_ = AutoresizingMask::NotSizable;
  View* superview_ = nullptr;
  bool ownedBySuperview_ = false;
  bool disposing_ = false;  // removed while owned: dies on the next loop turn unless added again
  std::vector<View*> subviews_;
  Window* window_ = nullptr;  // set on the root view of a window
  long tag_ = 0;
  bool hidden_ = false;
  double alpha_ = 1;
  bool wantsLayer_ = false;
  std::unique_ptr<Layer> layer_;
  std::string toolTip_;
  bool needsLayout_ = false;
  bool painting_ = false;  // inside paintView: layer changes made while drawing ask for no second pass
  std::vector<std::shared_ptr<TrackingArea>> trackingAreas_;
  struct CursorRect { Rect rect; Cursor cursor; };
  std::vector<CursorRect> cursorRects_;
  detail::ViewWidget* widget_;
};

// Casts a view handed back by takeFromSuperview().
template <class T>
std::unique_ptr<T> view_cast(std::unique_ptr<View> v) {
  if (auto* t = dynamic_cast<T*>(v.get())) {
    v.release();
    return std::unique_ptr<T>(t);
  }
  return nullptr;
}

}  // namespace ui
