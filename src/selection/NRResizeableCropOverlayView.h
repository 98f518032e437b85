#pragma once
// A second crop overlay: dims its bounds but for a clear content rectangle framed by a crop border, which the
// user moves or resizes by its eight handles. It can place a caller's toolbar under the border, shows a fixed
// hint, and can show a spinning indicator in the middle. It starts from a rectangle, a size or the first
// on-screen window of a process. Not flipped: y grows upwards.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "selection/NRCropBorderView.h"
#include "selection/QVClipView.h"
#include "selection/QVGlobalMonitor.h"

class NRResizeableCropOverlayView;
class QVButton;

class ResizeableCropOverlayViewDelegate {
 public:
  virtual ~ResizeableCropOverlayViewDelegate() = default;
  virtual bool respondsToResizeableCropOverlayViewCancleSelected() const { return false; }
  virtual void resizeableCropOverlayViewCancleSelected(NRResizeableCropOverlayView&) {}
};

class NRResizeableCropOverlayView : public NRImageCropOverlayView {
 public:
  // No content views; the outside is dimmed by half.
  explicit NRResizeableCropOverlayView(const ui::Rect& frame);
  static std::unique_ptr<NRResizeableCropOverlayView> initWithFrameAndInitialContentRect(const ui::Rect& frame,
                                                                                       const ui::Rect& rect);
  static std::unique_ptr<NRResizeableCropOverlayView> initWithFrameAndInitialContentSize(const ui::Rect& frame,
                                                                                       ui::Size size);
  // From the first on-screen window of the process; without one (or without its frame) no content views.
  static std::unique_ptr<NRResizeableCropOverlayView> initWithFrameAndProcessId(const ui::Rect& frame, int32_t pid);
  static std::unique_ptr<NRResizeableCropOverlayView> initWithFrameAndProcessId(
      const ui::Rect& frame, int32_t pid, const std::vector<MonitorDict>& windows);
  ~NRResizeableCropOverlayView() override;

  ui::View* contentView() const { return contentView_.get(); }
  NRCropBorderView* cropBorderView() const { return cropBorderView_.get(); }
  ui::View* toolbarView() const { return toolbarView_; }
  ui::TextField* indicatorField() const { return indicatorField_.get(); }
  ui::ProgressIndicator* progressIndicator() const { return progressIndicator_.get(); }
  ResizeableCropOverlayViewDelegate* delegate = nullptr;  // weak
  int32_t corpRectMode = 0;  // 0 nothing, 1 resizing, 2 moving
  bool menuVisible = false;
  ResizeMultiplyer resizeMultiplyer;
  ui::Point theAnchor;
  ui::Point startPoint;

  const ui::Rect& contentFrame() const { return contentFrame_; }
  void setContentFrame(const ui::Rect& borderRect);
  double overlayAlpha() const { return overlayAlpha_; }
  void setOverlayAlpha(double a);
  const ui::Rect& initialContentRect() const { return initialContentRect_; }
  const std::vector<MonitorDict>& winodwArray() const { return winodwArray_; }

  // The caller's toolbar (owned by the caller) under the border.
  void showCropOverlayWithFrame(const ui::Rect& rect, ui::View* toolbar);
  void showOrHiddenProgressIndicator(bool show);

  void setFrame(const ui::Rect& frame) override;
  bool acceptsFirstResponder() const override { return true; }
  void keyDown(const ui::Event&) override {}
  void mouseMoved(const ui::Event&) override {}
  void mouseDown(const ui::Event& e) override;
  void mouseDragged(const ui::Event& e) override;
  void rightMouseUp(const ui::Event& e) override;
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;
  std::optional<ui::AnimatableValue> animatableValue(const std::string& key) const override;
  void setAnimatableValue(const std::string& key, const ui::AnimatableValue& value) override;

  // The stricter check: the 64-point minimum, and the rectangle kept inside the view.
  ui::Rect preventBorderFrameFromGettingTooSmallOrTooBig(const ui::Rect& r) const;
  static double calcuateDistanceOfTwoPoints(ui::Point a, ui::Point b);

 private:
  void addContentViews();
  void resetToolBarFrame();
  void resetIndicatorField();
  void resetFramesToThisOne(const ui::Rect& r);
  void moveWithTouchPoint(ui::Point p);
  void resizeWithTouchPoint(ui::Point p);
  ui::Size hintSize() const;
  ui::Point locationInView(const ui::Event& e) const;

  double overlayAlpha_ = 0;
  ui::Rect contentFrame_;
  ui::Rect initialContentRect_;
  ui::Size initialContentSize_;
  int32_t initialPid_ = 0;
  std::vector<MonitorDict> winodwArray_;
  std::shared_ptr<ui::TrackingArea> trackingArea_;
  std::unique_ptr<ui::View> contentView_;
  std::unique_ptr<NRCropBorderView> cropBorderView_;
  ui::View* toolbarView_ = nullptr;
  std::unique_ptr<ui::TextField> indicatorField_;
  std::unique_ptr<ui::ProgressIndicator> progressIndicator_;
};

// Two image buttons, "Clip Screen Area" and "Clip Full Screen", with no actions of their own.
class NRToolbarView : public ui::View {
 public:
  explicit NRToolbarView(const ui::Rect& frame);
  ~NRToolbarView() override;
  QVButton* clipAreaButton = nullptr;  // owned as subviews
  QVButton* clipFullButton = nullptr;
  void relabel();

 private:
  std::unique_ptr<foundation::ObserverToken> language_;
};
