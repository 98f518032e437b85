#pragma once
// The selection view: a dimmed full-size view with a rectangle (the content view) that the user draws, moves
// and resizes by the eight handles of its crop border, or that an owner snaps to a window under the pointer.
// Coordinates are the view's own, not flipped, in points. Type 1 serves recording regions, type 0 the plain
// uses (watermark placement, where a watermark image switches to placement rules).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Animation.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/ui/View.h"
#include "selection/NRCropBorderView.h"

class QVButton;
class QVClipView;

// Every message is optional; the two respondsTo answers stand for the delegate implementing the message where
// implementing it changes what the view does.
class QVClipViewDelegate {
 public:
  virtual ~QVClipViewDelegate() = default;
  virtual bool respondsToClipViewMouseMoved() const { return false; }
  // event: none when the owner drives the hover itself.
  virtual void clipViewMouseMoved(const ui::Event* event) {}
  virtual void clipViewClipCurrentWindow(QVClipView&) {}
  virtual void clipViewClipFullScreen(QVClipView&) {}
  virtual void clipViewMouseDoubleClick(QVClipView&) {}
  virtual void recordViewDidShowToolBar(QVClipView&) {}
  // The size, in device pixels, that the selection records (the size label's); none: the content frame's
  // region.
  virtual std::optional<ui::Size> recordedSizeOfContentFrame(const QVClipView&, const ui::Rect& frame) const {
    return std::nullopt;
  }
  virtual void recordStartNote() {}
  virtual void cancelClip() {}
  virtual bool respondsToClipViewCancleSelected() const { return false; }
  virtual void clipViewCancleSelected(QVClipView&) {}
};

// The veil with a clear hole of cropSize centred in the view, framed half white.
class NRImageCropOverlayView : public ui::View {
 public:
  explicit NRImageCropOverlayView(const ui::Rect& frame);
  const ui::Size& cropSize() const { return cropSize_; }
  void setCropSize(ui::Size s) { cropSize_ = s; }
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;

 private:
  ui::Size cropSize_;
};

struct ResizeMultiplyer {
  int32_t widhtMultiplyer = 0;
  int32_t heightMultiplyer = 0;
  int32_t xMultiplyer = 0;
  int32_t yMultiplyer = 0;
  friend bool operator==(const ResizeMultiplyer&, const ResizeMultiplyer&) = default;
};

class QVClipView : public NRImageCropOverlayView {
 public:
  QVClipView(const ui::Rect& frame, uint64_t type);
  ~QVClipView() override;

  QVClipViewDelegate* delegate = nullptr;  // weak
  uint64_t type = 0;
  int32_t clipState = 0;  // 0 idle, 1 pressed, 2 drawing, 3 selected
  int32_t dragMode = 0;   // 0 nothing, 1 resize, 2 move
  int32_t dragState = 0;
  ResizeMultiplyer resizeMultiplyer;
  ui::Point theAnchor;
  ui::Point startPoint;
  ui::Point rectBeginPoint, rectEndPoint;
  ui::Rect contentRect;
  ui::Rect lastContentRect;
  double lastDate = 0;  // seconds, monotonic
  bool onlyClipCurrentWindow = true;
  bool haveSetClearColor = false;
  ui::Image waterImage;

  const ui::Rect& contentFrame() const { return contentFrame_; }
  void setContentFrame(const ui::Rect& borderRect);
  double overlayAlpha() const { return overlayAlpha_; }
  void setOverlayAlpha(double a);

  ui::View* contentView() const { return contentView_.get(); }
  NRCropBorderView* cropBorderView() const { return cropBorderView_.get(); }
  ui::View* toolbarView() const { return toolbarView_; }
  ui::TextField* indicatorField() const { return indicatorField_.get(); }
  ui::View* indicatorView() const { return indicatorView_.get(); }
  // Takes the bar with the size label and the buttons away for good.
  void removeIndicatorView();
  QVButton* frameTextField() const { return frameTextField_; }
  QVButton* okBtn() const { return okBtn_; }
  QVButton* cancelBtn() const { return cancelBtn_; }

  // A picture of the desktop to show under the veil where the screen cannot show through (no compositing
  // manager): taken before the overlay opened.
  void setDesktopSnapshot(const ui::Image& snapshot);

  void showClipViewWithFrame(const ui::Rect& rect, ui::View* toolbar);
  void setUpUI();
  void setFrameForContentView(const ui::Rect& rect);
  void setFrame(const ui::Rect& frame) override;
  void startNoteButtonClick();
  void cancelBtnAction();
  bool acceptsFirstResponder() const override { return true; }
  void updateTrackingAreas() override;
  ui::Point fetchLocationFromScreen(ui::Point screenPoint) const;

  void mouseMoved(const ui::Event& e) override { handleMouseMoved(&e); }
  void mouseDown(const ui::Event& e) override { handleMouseDown(&e); }
  void mouseDragged(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override { handleMouseUp(&e); }
  void rightMouseUp(const ui::Event& e) override;
  // The design's sends with a nil event: the pointer's current place stands for the event's.
  void handleMouseMoved(const ui::Event* e);
  void handleMouseDown(const ui::Event* e);
  void handleMouseUp(const ui::Event* e);
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;
  // "contentFrame" and "overlayAlpha" animate through the view's animator.
  std::optional<ui::AnimatableValue> animatableValue(const std::string& key) const override;
  void setAnimatableValue(const std::string& key, const ui::AnimatableValue& value) override;

  // The magnifier (QVClipView_Magnifier.cpp): a panel beside the pointer with the enlarged pixels around it,
  // its position and colour, read from a snapshot of the desktop taken at set-up without the program's own
  // full-screen windows. Only for the area source before the selection is made.
  ui::View* cursorpointView() const { return cursorpointView_; }
  ui::ImageView* cursorImageView() const { return cursorImageView_; }
  ui::TextField* cursorTextView() const { return cursorTextView_; }
  const std::vector<uint32_t>& onScreenWindows() const { return onScreenWindows_; }
  const std::vector<uint32_t>& desktopElements() const { return desktopElements_; }
  // The snapshot, one pixel per point of the view's screen, rows from the top; null when none could be taken.
  const windowserver::Image& screenImageRef() const { return screenImageRef_; }
  const ui::Image& screenImage() const { return screenImage_; }
  windowserver::Image getCapturedImage();
  // A new image of the raw image's pixel size with it drawn into rect (y up); none for a null raw image.
  static ui::Image getNSImageWithCGImageRef(const windowserver::Image& image, const ui::Rect& rect);
  // Replaces the snapshot (tests, and owners that hold a better one).
  void setScreenImageRef(windowserver::Image image);
  // The second text line's colour and the loupe's 10 x 10 pixels for a point of the view: the pixel under
  // it, rows counted from the top as the pointer's point y = H - row says, held inside the snapshot.
  struct Loupe {
    int column = 0, row = 0;     // the pixel read
    int cropX = 0, cropY = 0;    // the crop's top-left
    double r = 0, g = 0, b = 0;  // 0 to 1; 0 without a snapshot
  };
  static Loupe loupeAt(const windowserver::Image& snapshot, int ix, int iy);

  // Handles and resizing, in the border's bounds (W x H).
  static std::vector<ui::Point> handlePositions(double w, double h);
  static ui::Point anchorNearest(ui::Point p, double w, double h);
  struct HandleClass {
    ResizeMultiplyer multiplyer;
    int32_t dragState;
    const char* trace;
  };
  static HandleClass handleClassForAnchor(ui::Point anchor, double w, double h);
  // The minimum size: 20 with a watermark image, 64 without.
  double minimumSize() const { return waterImage ? 20.0 : 64.0; }

 private:
  ui::Point locationInView(const ui::Event* e) const;
  ui::Point screenLocation(const ui::Event* e) const;
  void resetToolBarFrame();
  void resetIndicatorField();
  // The bar at the selection's bottom right, the snip toolbar at its bottom middle, each held on the screen;
  // the hint where neither the bar nor the screen's edge cuts it.
  ui::Rect barFrame() const;
  ui::Rect toolbarFrame() const;
  ui::Rect hintFrame(ui::Size hint) const;
  void resetFramesToThisOne(const ui::Rect& borderRect);
  void moveWithTouchPoint(ui::Point p);
  void resizeWithTouchPoint(ui::Point p);
  void fillMultiplyer();
  ui::Size hintSize() const;
  bool recordSourceIs(unsigned long source) const;
  void setUpMagnifier();
  void drawMagnifier(ui::GraphicsContext& ctx);

  double overlayAlpha_ = 0.5;
  ui::Rect contentFrame_;
  std::unique_ptr<ui::View> contentView_;
  std::unique_ptr<NRCropBorderView> cropBorderView_;
  ui::View* toolbarView_ = nullptr;
  std::unique_ptr<ui::TextField> indicatorField_;
  std::unique_ptr<ui::View> indicatorView_;
  QVButton* frameTextField_ = nullptr;  // owned by the bar
  QVButton* okBtn_ = nullptr;
  QVButton* cancelBtn_ = nullptr;
  std::shared_ptr<ui::TrackingArea> trackingArea_;
  ui::Image desktopSnapshot_;
  std::vector<uint32_t> onScreenWindows_;
  std::vector<uint32_t> desktopElements_;
  windowserver::Image screenImageRef_;
  ui::Image screenImage_;
  ui::View* cursorpointView_ = nullptr;  // owned by the view as a subview
  ui::ImageView* cursorImageView_ = nullptr;
  ui::TextField* cursorTextView_ = nullptr;
};
