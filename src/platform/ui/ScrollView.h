#pragma once
// A scroll view: a clip view showing part of a document view, and scroll bars. The clip view's bounds origin
// is the scroll position in the document's coordinates; it is flipped when the document is.
#include <memory>

#include "View.h"

class QScrollBar;

namespace ui {

enum class BorderType { NoBorder = 0, LineBorder = 1, BezelBorder = 2, GrooveBorder = 3 };

class ClipView : public View {
 public:
  explicit ClipView(const Rect& frame = Rect());
  View* documentView() const { return document_; }
  void setDocumentView(View* v);
  bool isFlipped() const override { return document_ ? document_->isFlipped() : false; }
  // Scrolls so that the point of the document's coordinates is at the clip view's origin (clamped).
  void scrollToPoint(Point p);
  Point constrainBoundsOrigin(Point p) const;
  Rect documentRect() const;
  Rect documentVisibleRect() const { return bounds(); }
  bool drawsBackground = false;
  Color backgroundColor = Color::clearColor();
  void drawRect(const Rect& dirtyRect, GraphicsContext& ctx) override;
  void scrollWheel(const Event& e) override;
  std::function<void()> onScroll;  // the scroll view follows

 private:
  View* document_ = nullptr;
};

class ScrollView : public View {
 public:
  explicit ScrollView(const Rect& frame = Rect());
  explicit ScrollView(const Coder& coder);
  ~ScrollView() override;

  ClipView* contentView() const { return clip_; }
  View* documentView() const { return clip_->documentView(); }
  // The document view belongs to the scroll view (unique_ptr) or stays its owner's (pointer).
  void setDocumentView(std::unique_ptr<View> view);
  void setDocumentView(View* view);
  bool hasVerticalScroller() const { return hasV_; }
  void setHasVerticalScroller(bool h);
  bool hasHorizontalScroller() const { return hasH_; }
  void setHasHorizontalScroller(bool h);
  bool autohidesScrollers() const { return autohide_; }
  void setAutohidesScrollers(bool a);
  BorderType borderType() const { return border_; }
  void setBorderType(BorderType b);
  bool drawsBackground() const { return clip_->drawsBackground; }
  void setDrawsBackground(bool d);
  const Color& backgroundColor() const { return clip_->backgroundColor; }
  void setBackgroundColor(const Color& c);
  Size contentSize() const { return clip_->frame().size; }
  Rect documentVisibleRect() const { return clip_->documentVisibleRect(); }

  // Lays out the clip view and the scroll bars; the scroll bars follow the clip view's position.
  void tile();
  void reflectScrolledClipView();

  void setFrame(const Rect& frame) override;
  void scrollWheel(const Event& e) override;
  void drawRect(const Rect& dirtyRect, GraphicsContext& ctx) override;

 private:
  void scrollBarMoved();
  ClipView* clip_;
  bool hasV_ = false, hasH_ = false, autohide_ = false;
  BorderType border_ = BorderType::NoBorder;
  QScrollBar* vbar_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  bool reflecting_ = false;
};

}  // namespace ui
