#include "selection/NRResizeableCropOverlayView.h"

#include <algorithm>
#include <cmath>

#include "kit/KitSupport.h"
#include "kit/QVButton.h"
#include "selection/SnipUtil.h"
#include "state/CommonServices.h"
#include "state/LanguageManager.h"
#include "state/TZLog.h"

using ui::Point;

namespace {

ui::Rect grown(const ui::Rect& r, double d) { return ui::Rect(r.origin.x - d, r.origin.y - d, r.size.width + 2 * d, r.size.height + 2 * d); }

constexpr double kMinimumSize = 64;

}  // namespace

NRResizeableCropOverlayView::NRResizeableCropOverlayView(const ui::Rect& frame) : NRImageCropOverlayView(frame) {
  overlayAlpha_ = 0.5;
}

std::unique_ptr<NRResizeableCropOverlayView> NRResizeableCropOverlayView::initWithFrameAndInitialContentRect(
    const ui::Rect& frame, const ui::Rect& rect) {
  auto v = std::make_unique<NRResizeableCropOverlayView>(frame);
  v->overlayAlpha_ = 0;  // only the plain initialiser dims
  v->initialContentRect_ = rect;
  v->addContentViews();
  return v;
}

std::unique_ptr<NRResizeableCropOverlayView> NRResizeableCropOverlayView::initWithFrameAndInitialContentSize(
    const ui::Rect& frame, ui::Size size) {
  auto v = std::make_unique<NRResizeableCropOverlayView>(frame);
  v->overlayAlpha_ = 0;
  v->initialContentSize_ = size;
  v->addContentViews();
  return v;
}

std::unique_ptr<NRResizeableCropOverlayView> NRResizeableCropOverlayView::initWithFrameAndProcessId(
    const ui::Rect& frame, int32_t pid) {
  return initWithFrameAndProcessId(frame, pid, QVGlobalMonitor::windowsForPid(static_cast<uint32_t>(pid)));
}

std::unique_ptr<NRResizeableCropOverlayView> NRResizeableCropOverlayView::initWithFrameAndProcessId(
    const ui::Rect& frame, int32_t pid, const std::vector<MonitorDict>& windows) {
  auto v = std::make_unique<NRResizeableCropOverlayView>(frame);
  v->overlayAlpha_ = 0;
  v->initialPid_ = pid;
  v->winodwArray_ = windows;
  if (windows.empty()) return v;
  // An entry without a frame (a window without an owner name) counts as no window.
  const auto f = windows.front().find(kWinFrame);
  if (f == windows.front().end() || !std::holds_alternative<ui::Rect>(f->second)) return v;
  v->initialContentRect_ = std::get<ui::Rect>(f->second);
  v->addContentViews();
  v->trackingArea_ = std::make_shared<ui::TrackingArea>(
      v->bounds(),
      ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::MouseMoved | ui::TrackingArea::ActiveInActiveApp |
          ui::TrackingArea::EnabledDuringMouseDrag,
      v.get());
  v->addTrackingArea(v->trackingArea_);
  return v;
}

NRResizeableCropOverlayView::~NRResizeableCropOverlayView() {
  clearLifeToken();
  if (indicatorField_) indicatorField_->removeFromSuperview();
  if (progressIndicator_) progressIndicator_->removeFromSuperview();
  if (cropBorderView_) cropBorderView_->removeFromSuperview();
  if (contentView_) contentView_->removeFromSuperview();
  if (toolbarView_) toolbarView_->removeFromSuperview();
  progressIndicator_.reset();
  indicatorField_.reset();
  cropBorderView_.reset();
  contentView_.reset();
}

void NRResizeableCropOverlayView::showCropOverlayWithFrame(const ui::Rect& rect, ui::View* toolbar) {
  initialContentRect_ = rect;
  toolbarView_ = toolbar;
  addContentViews();
}

ui::Size NRResizeableCropOverlayView::hintSize() const {
  const std::string text = indicatorField_ ? indicatorField_->stringValue()
                                           : LanguageManager::localizedStringForKey("Press ESC key to exit");
  const ui::Size s = StringExtension::caculateSizeWithFontType(text, ui::Font::systemFontOfSize(12));
  return {static_cast<float>(s.width + 10), static_cast<float>(s.height)};
}

void NRResizeableCropOverlayView::addContentViews() {
  // Built once: a second call starts from the new rectangle.
  if (contentView_) contentView_->removeFromSuperview();
  if (cropBorderView_) cropBorderView_->removeFromSuperview();
  if (indicatorField_) indicatorField_->removeFromSuperview();

  contentView_ = std::make_unique<ui::View>(initialContentRect_);
  contentView_->setWantsLayer(true);
  contentView_->layer()->setBackgroundColor(ui::Color::clearColor());
  setCropSize(contentView_->frame().size);
  addSubview(contentView_.get());

  cropBorderView_ = std::make_unique<NRCropBorderView>(grown(initialContentRect_, 6));
  addSubview(cropBorderView_.get());
  setContentFrame(cropBorderView_->frame());

  resetToolBarFrame();
  if (toolbarView_) addSubview(toolbarView_);

  indicatorField_ = std::make_unique<ui::TextField>(ui::Rect());
  indicatorField_->setStringValue(LanguageManager::localizedStringForKey("Press ESC key to exit"));
  indicatorField_->setFont(ui::Font::systemFontOfSize(12));
  indicatorField_->setTextColor(ui::Color::whiteColor());
  indicatorField_->setBackgroundColor(ui::Color::clearColor());
  indicatorField_->setDrawsBackground(false);
  indicatorField_->setAlphaValue(0.8);
  indicatorField_->setEditable(false);
  indicatorField_->setBordered(false);
  indicatorField_->setBezeled(false);
  const ui::Size hint = hintSize();
  const ui::Rect& b = contentFrame_;
  indicatorField_->setFrame(ui::Rect(b.maxX() - hint.width, b.origin.y - hint.height + 5, hint.width, hint.height));
  addSubview(indicatorField_.get());
  resetIndicatorField();
}

void NRResizeableCropOverlayView::showOrHiddenProgressIndicator(bool show) {
  if (show) {
    if (progressIndicator_) return;
    const ui::Rect& b = contentFrame_;
    progressIndicator_ = std::make_unique<ui::ProgressIndicator>(ui::Rect(b.midX() - 8, b.midY() - 8, 16, 16));
    progressIndicator_->setStyle(ui::ProgressIndicatorStyle::Spinning);
    progressIndicator_->startAnimation();
    addSubview(progressIndicator_.get());
  } else if (progressIndicator_) {
    progressIndicator_->stopAnimation();
    progressIndicator_->removeFromSuperview();
    progressIndicator_.reset();
  }
}

// ---------------------------------------------------------------- layout

void NRResizeableCropOverlayView::setFrame(const ui::Rect& frame) {
  ui::View::setFrame(frame);
  if (contentView_) contentView_->setFrame(initialContentRect_);
  if (cropBorderView_) {
    cropBorderView_->setFrame(grown(initialContentRect_, 6));
    setContentFrame(cropBorderView_->frame());
  }
}

void NRResizeableCropOverlayView::setContentFrame(const ui::Rect& r) {
  contentFrame_ = r;
  if (cropBorderView_) cropBorderView_->setFrame(r);
  if (contentView_) contentView_->setFrame(r.insetBy(6, 6));
  resetToolBarFrame();
  resetIndicatorField();
  setNeedsDisplay();
}

void NRResizeableCropOverlayView::setOverlayAlpha(double a) {
  overlayAlpha_ = a;
  setNeedsDisplay();
}

std::optional<ui::AnimatableValue> NRResizeableCropOverlayView::animatableValue(const std::string& key) const {
  if (key == "overlayAlpha") return ui::AnimatableValue(overlayAlpha_);
  if (key == "contentFrame") return ui::AnimatableValue(contentFrame_);
  return std::nullopt;
}

void NRResizeableCropOverlayView::setAnimatableValue(const std::string& key, const ui::AnimatableValue& value) {
  if (key == "overlayAlpha" && std::holds_alternative<double>(value)) setOverlayAlpha(std::get<double>(value));
  if (key == "contentFrame" && std::holds_alternative<ui::Rect>(value)) setContentFrame(std::get<ui::Rect>(value));
}

void NRResizeableCropOverlayView::resetToolBarFrame() {
  if (!toolbarView_) return;
  const ui::Rect& b = contentFrame_;
  toolbarView_->setFrameOrigin(Point{b.origin.x + b.size.width / 2 - toolbarView_->frame().size.width / 2, b.origin.y + 10});
}

void NRResizeableCropOverlayView::resetIndicatorField() {
  if (!indicatorField_) return;
  const ui::Size hint = hintSize();
  const ui::Rect& b = contentFrame_;
  if (b.size.width >= hint.width) {
    indicatorField_->setHidden(false);
    indicatorField_->setFrame(ui::Rect(b.maxX() - hint.width, b.origin.y - hint.height + 5, hint.width, hint.height));
  } else {
    indicatorField_->setHidden(true);
  }
}

void NRResizeableCropOverlayView::resetFramesToThisOne(const ui::Rect& r) {
  if (cropBorderView_) cropBorderView_->setFrame(r);
  if (contentView_) contentView_->setFrame(r.insetBy(6, 6));
  setContentFrame(r);
  if (contentView_) setCropSize(contentView_->frame().size);
  setNeedsDisplay();
  if (cropBorderView_) cropBorderView_->setNeedsDisplay();
}

// ---------------------------------------------------------------- mouse

Point NRResizeableCropOverlayView::locationInView(const ui::Event& e) const {
  return convertPointFromView(e.locationInWindow, nullptr);
}

void NRResizeableCropOverlayView::mouseDown(const ui::Event& e) {
  const Point p = locationInView(e);
  corpRectMode = 0;
  // Without content views nothing can be grabbed.
  if (contentView_ && cropBorderView_) {
    const Point pb = cropBorderView_->convertPointFromView(p, this);
    if (SnipUtil::isPoint(p, contentView_->frame()) && !cropBorderView_->isInResizeRect(pb)) {
      corpRectMode = 2;
    } else if (SnipUtil::isPoint(p, cropBorderView_->frame())) {
      const ui::Size s = cropBorderView_->bounds().size;
      theAnchor = QVClipView::anchorNearest(pb, s.width, s.height);
      corpRectMode = 1;
      resizeMultiplyer = QVClipView::handleClassForAnchor(theAnchor, s.width, s.height).multiplyer;
    }
  }
  resetToolBarFrame();
  resetIndicatorField();
  startPoint = p;
}

void NRResizeableCropOverlayView::mouseDragged(const ui::Event& e) {
  const Point p = locationInView(e);
  if (corpRectMode == 2) moveWithTouchPoint(p);
  else if (corpRectMode == 1) resizeWithTouchPoint(p);
  resetToolBarFrame();
  resetIndicatorField();
}

void NRResizeableCropOverlayView::rightMouseUp(const ui::Event&) {
  if (delegate && delegate->respondsToResizeableCropOverlayViewCancleSelected())
    delegate->resizeableCropOverlayViewCancleSelected(*this);
}

void NRResizeableCropOverlayView::moveWithTouchPoint(Point p) {
  if (!cropBorderView_) return;
  // Held inside the view, as the strict size check holds a rectangle.
  const ui::Rect moved = cropBorderView_->frame().offsetBy(p.x - startPoint.x, p.y - startPoint.y);
  const ui::Size s = bounds().size;
  ui::Rect r = moved;
  r.origin.x = std::clamp(r.origin.x, 0.0, std::max(0.0, s.width - r.size.width));
  r.origin.y = std::clamp(r.origin.y, 0.0, std::max(0.0, s.height - r.size.height));
  resetFramesToThisOne(r);
  startPoint = p;
}

void NRResizeableCropOverlayView::resizeWithTouchPoint(Point p) {
  if (!cropBorderView_) return;
  const ui::Size sup = superview() ? superview()->bounds().size : bounds().size;
  const Point c{std::min(std::max(12.0, p.x), sup.width - 12), std::min(std::max(12.0, p.y), sup.height - 12)};
  const ui::Rect f = cropBorderView_->frame();
  const ResizeMultiplyer& m = resizeMultiplyer;
  const double dx = m.widhtMultiplyer * (startPoint.x - c.x);
  const double dy = m.heightMultiplyer * (c.y - startPoint.y);
  ui::Rect r(f.origin.x - m.xMultiplyer * dx, f.origin.y - m.yMultiplyer * dy, f.size.width + dx, f.size.height + dy);
  if (r.size.width < kMinimumSize) {
    r.origin.x = f.origin.x;
    r.size.width = f.size.width;
  }
  if (r.size.height < kMinimumSize) {
    r.origin.y = f.origin.y;
    r.size.height = f.size.height;
  }
  resetFramesToThisOne(r);
  startPoint = c;
}

ui::Rect NRResizeableCropOverlayView::preventBorderFrameFromGettingTooSmallOrTooBig(const ui::Rect& in) const {
  ui::Rect r = in;
  const ui::Rect& cur = contentFrame_;
  if (r.size.width < kMinimumSize) {
    r.origin.x = cur.origin.x;
    r.size.width = cur.size.width;
  }
  if (r.size.height < kMinimumSize) {
    r.origin.y = cur.origin.y;
    r.size.height = cur.size.height;
  }
  if (r.origin.x < 0) {
    r.size.width += r.origin.x;
    r.origin.x = 0;
  }
  if (r.origin.y < 0) {
    r.size.height += r.origin.y;
    r.origin.y = 0;
  }
  const ui::Size s = frame().size;
  if (r.maxX() > s.width) r.origin.x = std::max(0.0, s.width - r.size.width);
  if (r.maxY() > s.height) r.origin.y = std::max(0.0, s.height - r.size.height);
  r.size.width = std::min(r.size.width, s.width);
  r.size.height = std::min(r.size.height, s.height);
  return r;
}

double NRResizeableCropOverlayView::calcuateDistanceOfTwoPoints(Point a, Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// ---------------------------------------------------------------- drawing

void NRResizeableCropOverlayView::drawRect(const ui::Rect& dirty, ui::GraphicsContext& ctx) {
  NRImageCropOverlayView::drawRect(dirty, ctx);
  TZLog::showMessage("-[NRResizeableCropOverlayView drawRect:]", __LINE__);
  ctx.saveGraphicsState();
  ctx.setCompositingOperation(ui::CompositingOperation::Copy);
  ctx.fillRect(bounds(), ui::Color::colorWithDeviceRed(0, 0, 0, overlayAlpha_));
  TZLog::showMessage("-[NRResizeableCropOverlayView drawRect:]", __LINE__);
  if (contentView_) ctx.fillRect(contentView_->frame(), ui::Color::clearColor());
  ctx.restoreGraphicsState();
  TZLog::showMessage("-[NRResizeableCropOverlayView drawRect:]", __LINE__);
}

// ---------------------------------------------------------------- NRToolbarView

NRToolbarView::NRToolbarView(const ui::Rect& frame) : ui::View(frame) {
  auto make = [this](const ui::Rect& r) {
    auto b = std::make_unique<QVButton>(r);
    b->setButtonType(ui::ButtonType::MomentaryChange);
    b->setBordered(false);
    b->setImagePosition(ui::CellImagePosition::ImageOverlaps);
    b->setImage(ui::Image::imageNamed("black_button"));
    b->setTextColor(ui::Color::whiteColor());
    b->setAutoresizingMask(ui::AutoresizingMask::MinXMargin | ui::AutoresizingMask::MinYMargin);
    return addSubview(std::move(b));
  };
  clipAreaButton = make(ui::Rect(0, 0, 129, 30));
  clipFullButton = make(ui::Rect(139, 0, 129, 30));
  relabel();
  language_ = std::make_unique<foundation::ObserverToken>(kit::observeLanguageChange([this] { relabel(); }));
}

NRToolbarView::~NRToolbarView() = default;

void NRToolbarView::relabel() {
  clipAreaButton->setTitle(LanguageManager::localizedStringForKey("Clip Screen Area"));
  clipFullButton->setTitle(LanguageManager::localizedStringForKey("Clip Full Screen"));
}
