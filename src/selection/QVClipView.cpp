#include "selection/QVClipView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/QVRecordManager.h"
#include "kit/QVButton.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "selection/QVRecordScreenWindowController.h"
#include "selection/SnipUtil.h"
#include "state/AppDelegate.h"
#include "state/CommonServices.h"
#include "state/LanguageManager.h"
#include "state/TZLog.h"

using foundation::consoleLog;
using ui::Point;

namespace {

ui::Rect grown(const ui::Rect& r, double d) { return ui::Rect(r.origin.x - d, r.origin.y - d, r.size.width + 2 * d, r.size.height + 2 * d); }

// The rectangle moved as little as it takes to lie within the area (to its bottom-left corner where it is larger):
// a bar beside a selection at the screen's edge stays on the screen.
ui::Rect keptWithin(const ui::Rect& r, const ui::Rect& area) {
  const double x = std::max(area.minX(), std::min(r.origin.x, area.maxX() - r.size.width));
  const double y = std::max(area.minY(), std::min(r.origin.y, area.maxY() - r.size.height));
  return ui::Rect(x, y, r.size.width, r.size.height);
}

}  // namespace

// ---------------------------------------------------------------- NRImageCropOverlayView

NRImageCropOverlayView::NRImageCropOverlayView(const ui::Rect& frame) : ui::View(frame) {
  setWantsLayer(true);
  layer()->setBackgroundColor(ui::Color::clearColor());
}

void NRImageCropOverlayView::drawRect(const ui::Rect&, ui::GraphicsContext& ctx) {
  const double wf = frame().size.width, hf = frame().size.height;
  const double cw = cropSize_.width, ch = cropSize_.height;
  const Point o{std::floor(wf / 2 - cw / 2), std::floor(hf / 2 - ch / 2)};
  ctx.saveGraphicsState();
  ctx.setCompositingOperation(ui::CompositingOperation::Copy);
  ctx.fillRect(bounds(), ui::Color::colorWithDeviceRed(0, 0, 0, 0.5));
  ctx.fillRect(ui::Rect(o.x - 2, o.y - 2, cw + 4, ch + 4), ui::Color::colorWithWhite(1, 0.5));
  ctx.fillRect(ui::Rect(o.x, o.y, cw, ch), ui::Color::clearColor());
  ctx.restoreGraphicsState();
}

// ---------------------------------------------------------------- QVClipView

QVClipView::QVClipView(const ui::Rect& frame, uint64_t type) : NRImageCropOverlayView(frame), type(type) {}

QVClipView::~QVClipView() {
  clearLifeToken();
  // The owned subviews leave before the view's own teardown.
  if (indicatorView_) indicatorView_->removeFromSuperview();
  indicatorField_.reset();
  indicatorView_.reset();
  cropBorderView_.reset();
  contentView_.reset();
}

bool QVClipView::recordSourceIs(unsigned long source) const {
  // The record source's rules belong to the recording overlay; a plain view (the watermark's placement)
  // keeps its own whatever source the main window has chosen.
  return type == 1 && AppDelegate::sharedInstance()->recordManager()->recordVideoType == source;
}

void QVClipView::showClipViewWithFrame(const ui::Rect& rect, ui::View* toolbar) {
  consoleLog("%s : %d", "-[QVClipView showClipViewWithFrame:withToolbar:]", __LINE__);
  clipState = 0;
  contentRect = rect;
  toolbarView_ = toolbar;
  if (toolbarView_) toolbarView_->setAlphaValue(0);
  setUpUI();
}

ui::Size QVClipView::hintSize() const {
  const std::string text = indicatorField_ ? indicatorField_->stringValue()
                                           : LanguageManager::localizedStringForKey("Press ESC key to exit");
  const ui::Size s = StringExtension::caculateSizeWithFontType(text, ui::Font::systemFontOfSize(12));
  return {static_cast<float>(s.width + 10), static_cast<float>(s.height)};
}

void QVClipView::setUpUI() {
  consoleLog("%s : %d", "-[QVClipView setUpUI]", __LINE__);
  setWantsLayer(true);

  contentView_ = std::make_unique<ui::View>(contentRect);
  contentView_->setWantsLayer(true);
  // The hole stays clear: an X window takes the clicks over all of its input region, see-through or not, so it
  // needs no faint pattern to catch them.
  contentView_->layer()->setBackgroundColor(ui::Color::clearColor());
  setCropSize(contentView_->frame().size);
  addSubview(contentView_.get());

  const ui::Rect& c = contentRect;
  cropBorderView_ = std::make_unique<NRCropBorderView>(ui::Rect(c.origin.x - 6, c.origin.y - 6, c.size.width + 12, c.size.height + 12));
  setContentFrame(cropBorderView_->frame());
  resetToolBarFrame();

  const ui::Size hint = hintSize();
  const ui::Rect& b = contentFrame_;
  const unsigned long source = AppDelegate::sharedInstance()->recordManager()->recordVideoType;
  if (source != QVRecordVideoTypeFullScreen && type == 1) {
    indicatorField_ = std::make_unique<ui::TextField>(ui::Rect(b.maxX() - hint.width, b.origin.y - hint.height + 5, hint.width, hint.height));
    indicatorField_->setStringValue(LanguageManager::localizedStringForKey("Press ESC key to exit"));
    indicatorField_->setTextColor(ui::Color::whiteColor());
    indicatorField_->setBackgroundColor(ui::Color::clearColor());
    indicatorField_->setDrawsBackground(false);
    indicatorField_->setFont(ui::Font::systemFontOfSize(12));
    indicatorField_->setAlphaValue(0.8);
    indicatorField_->setEditable(false);
    indicatorField_->setBordered(false);
    indicatorField_->setBezeled(false);

    indicatorView_ = std::make_unique<ui::View>(ui::Rect(b.maxX() - 150, b.origin.y - hint.height + 20, 144, 30));
    indicatorView_->setWantsLayer(true);
    indicatorView_->layer()->setCornerRadius(3);
    indicatorView_->layer()->setMasksToBounds(true);
    indicatorView_->layer()->setBackgroundColor(ui::Color::rgb255(136, 136, 136, 0.8));
    const ui::Size bar = indicatorView_->frame().size;

    auto ok = std::make_unique<QVButton>(ui::Rect(bar.width - 30, (bar.height - 20) / 2, 24, 20));
    ok->setAction([this](ui::Control&) { startNoteButtonClick(); });
    ok->setBordered(false);
    ok->setImage(ui::Image::imageNamed("NSMenuOnStateTemplate"));
    auto cancel = std::make_unique<QVButton>(ui::Rect(ok->frame().minX() - 24, (bar.height - 24) / 2, 24, 24));
    cancel->setAction([this](ui::Control&) { cancelBtnAction(); });
    cancel->setBordered(false);
    cancel->setImage(ui::Image::imageNamed("NSStopProgressTemplate"));
    auto label = std::make_unique<QVButton>(ui::Rect(10, (bar.height - 24) / 2, cancel->frame().minX() - 10, 24));
    label->setBordered(false);
    label->cell()->setAlignment(ui::TextAlignment::Left);
    label->setTextColor(ui::Color::whiteColor());
    frameTextField_ = indicatorView_->addSubview(std::move(label));
    cancelBtn_ = indicatorView_->addSubview(std::move(cancel));
    okBtn_ = indicatorView_->addSubview(std::move(ok));
    addSubview(indicatorField_.get());
    addSubview(indicatorView_.get());
    resetIndicatorField();
    consoleLog("%s : {{%g, %g}, {%g, %g}}", "-[QVClipView setUpUI]", indicatorView_->frame().origin.x,
               indicatorView_->frame().origin.y, bar.width, bar.height);
  }
  cropBorderView_->setAlphaValue(source == QVRecordVideoTypeArea || waterImage ? 1 : 0);
  setUpMagnifier();
}

void QVClipView::removeIndicatorView() {
  if (!indicatorView_) return;
  indicatorView_->removeFromSuperview();
  frameTextField_ = okBtn_ = cancelBtn_ = nullptr;
  indicatorView_.reset();
}

void QVClipView::setDesktopSnapshot(const ui::Image& snapshot) {
  desktopSnapshot_ = snapshot;
  setNeedsDisplay();
}

// ---------------------------------------------------------------- layout

void QVClipView::setContentFrame(const ui::Rect& r) {
  contentFrame_ = r;
  if (cropBorderView_) cropBorderView_->setFrame(r);
  if (contentView_) contentView_->setFrame(r.insetBy(6, 6));
  resetToolBarFrame();
  resetIndicatorField();
  setNeedsDisplay();
}

void QVClipView::setFrameForContentView(const ui::Rect& r) {
  contentRect = r;
  if (contentView_) {
    contentView_->setFrame(r);
    setCropSize(contentView_->frame().size);
  }
  if (cropBorderView_) {
    cropBorderView_->setFrame(grown(r, 6));
    setContentFrame(cropBorderView_->frame());
  }
  resetToolBarFrame();
  if (indicatorView_) indicatorView_->setFrame(barFrame());
  if (indicatorField_) indicatorField_->setFrame(hintFrame(hintSize()));
}

void QVClipView::setFrame(const ui::Rect& f) {
  ui::View::setFrame(f);
  if (contentView_) contentView_->setFrame(contentRect);
  if (cropBorderView_) {
    cropBorderView_->setFrame(grown(contentRect, 6));
    setContentFrame(cropBorderView_->frame());
    if (!cropBorderView_->superview()) addSubview(cropBorderView_.get());
  }
}

void QVClipView::resetToolBarFrame() {
  if (!toolbarView_) return;
  toolbarView_->setFrameOrigin(toolbarFrame().origin);
}

ui::Rect QVClipView::toolbarFrame() const {
  const ui::Rect& b = contentFrame_;
  const ui::Size t = toolbarView_ ? toolbarView_->frame().size : ui::Size{};
  return keptWithin(ui::Rect(b.origin.x + b.size.width / 2 - t.width / 2, b.origin.y + 10, t.width, t.height), bounds());
}

ui::Rect QVClipView::barFrame() const {
  const ui::Rect& b = contentFrame_;
  return keptWithin(ui::Rect(b.maxX() - 150, b.origin.y + 5, 144, 30), bounds());
}

ui::Rect QVClipView::hintFrame(ui::Size hint) const {
  const ui::Rect& b = contentFrame_;
  const ui::Rect view = bounds();
  const double w = hint.width, h = hint.height;
  // Beside the bar, inside the selection's bottom edge, when both fit there.
  const ui::Rect beside(b.origin.x + 10, b.origin.y - h + 30, w, h);
  if (!beside.intersects(barFrame()) && view.containsRect(beside)) return beside;
  // Else just outside the selection: under it, over it where the screen ends below, inside its top edge where
  // the selection is as high as the screen. Never past the screen's sides.
  const double x = std::clamp(b.origin.x + 10, view.minX(), std::max(view.minX(), view.maxX() - w));
  if (b.origin.y - h - 2 >= view.minY()) return ui::Rect(x, b.origin.y - h - 2, w, h);
  if (b.maxY() + 2 + h <= view.maxY()) return ui::Rect(x, b.maxY() + 2, w, h);
  return ui::Rect(x, std::min(b.maxY(), view.maxY()) - 10 - h, w, h);
}

void QVClipView::resetIndicatorField() {
  const ui::Rect& b = contentFrame_;
  if (indicatorView_) indicatorView_->setFrame(barFrame());
  if (indicatorField_) {
    const ui::Size hint = hintSize();
    if (b.size.width < hint.width) {
      indicatorField_->setHidden(true);
    } else {
      indicatorField_->setHidden(false);
      indicatorField_->setFrame(hintFrame(hint));
    }
  }
}

void QVClipView::resetFramesToThisOne(const ui::Rect& r) {
  if (cropBorderView_) cropBorderView_->setFrame(r);
  if (contentView_) contentView_->setFrame(r.insetBy(6, 6));
  setContentFrame(r);
  if (contentView_) setCropSize(contentView_->frame().size);
  setNeedsDisplay();
  if (cropBorderView_) cropBorderView_->setNeedsDisplay();
}

void QVClipView::setOverlayAlpha(double a) {
  overlayAlpha_ = a;
  setNeedsDisplay();
}

std::optional<ui::AnimatableValue> QVClipView::animatableValue(const std::string& key) const {
  if (key == "overlayAlpha") return ui::AnimatableValue(overlayAlpha_);
  if (key == "contentFrame") return ui::AnimatableValue(contentFrame_);
  return std::nullopt;
}

void QVClipView::setAnimatableValue(const std::string& key, const ui::AnimatableValue& value) {
  if (key == "overlayAlpha" && std::holds_alternative<double>(value)) setOverlayAlpha(std::get<double>(value));
  if (key == "contentFrame" && std::holds_alternative<ui::Rect>(value)) setContentFrame(std::get<ui::Rect>(value));
}

// ---------------------------------------------------------------- actions and tracking

void QVClipView::startNoteButtonClick() {
  if (delegate) delegate->recordStartNote();
}

void QVClipView::cancelBtnAction() {
  if (delegate) delegate->cancelClip();
}

void QVClipView::updateTrackingAreas() {
  while (!trackingAreas().empty()) removeTrackingArea(trackingAreas().back().get());
  trackingArea_ = std::make_shared<ui::TrackingArea>(bounds(), ui::TrackingArea::MouseMoved | ui::TrackingArea::ActiveAlways, this);
  addTrackingArea(trackingArea_);
}

Point QVClipView::fetchLocationFromScreen(Point p) const {
  ui::Window* w = window();
  if (!w) return {};
  return w->convertRectFromScreen(ui::Rect(p.x, p.y, 0, 0)).origin;
}

Point QVClipView::locationInView(const ui::Event* e) const {
  if (!e) return {};
  return convertPointFromView(e->locationInWindow, nullptr);
}

Point QVClipView::screenLocation(const ui::Event* e) const {
  if (e && e->window) return e->window->convertPointToScreen(e->locationInWindow);
  return ui::Event::mouseLocation();
}

// ---------------------------------------------------------------- handles

std::vector<Point> QVClipView::handlePositions(double w, double h) {
  return {{0, 0}, {w / 2, 0}, {w, 0}, {w, h / 2}, {w, h}, {w / 2, h}, {0, h}, {0, h / 2}};
}

Point QVClipView::anchorNearest(Point p, double w, double h) {
  double best = 3000;
  Point anchor{0, 0};
  for (const Point& q : handlePositions(w, h)) {
    const double d = std::hypot(q.x - p.x, q.y - p.y);
    if (d <= best) {
      best = d;
      anchor = q;
    }
  }
  return anchor;
}

QVClipView::HandleClass QVClipView::handleClassForAnchor(Point a, double w, double h) {
  HandleClass c{};
  c.multiplyer.widhtMultiplyer = a.x == 0 ? 1 : a.x == w ? -1 : 0;
  c.multiplyer.heightMultiplyer = a.y == 0 ? -1 : a.y == h ? 1 : 0;
  c.multiplyer.xMultiplyer = a.x == 0 ? 1 : 0;
  c.multiplyer.yMultiplyer = a.y == 0 ? 1 : 0;
  struct Named { Point at; int32_t state; const char* trace; };
  const Named table[] = {{{0, h}, 7, "左上"},  {{w / 2, h}, 1, "中上"}, {{w, h}, 7, "右上"}, {{0, h / 2}, 3, "左"},
                         {{w, h / 2}, 6, "右"}, {{0, 0}, 5, "左下"},    {{w / 2, 0}, 2, "中下"}, {{w, 0}, 8, "右下"}};
  c.dragState = 0;
  c.trace = "其他";
  for (const auto& n : table)
    if (n.at == a) {
      c.dragState = n.state;
      c.trace = n.trace;
      break;
    }
  return c;
}

void QVClipView::fillMultiplyer() {
  if (!cropBorderView_) return;
  const ui::Size s = cropBorderView_->bounds().size;
  const HandleClass c = handleClassForAnchor(theAnchor, s.width, s.height);
  resizeMultiplyer = c.multiplyer;
  dragState = c.dragState;
  consoleLog("%s", c.trace);
}

void QVClipView::moveWithTouchPoint(Point p) {
  ui::Rect r = contentFrame_.offsetBy(p.x - startPoint.x, p.y - startPoint.y);
  if (type == 1) {
    // A recording region stays on its screen: the selection (the border less 6 on every side) is held inside.
    const ui::Size s = bounds().size;
    r.origin.x = std::clamp(r.origin.x, -6.0, std::max(-6.0, s.width + 6 - r.size.width));
    r.origin.y = std::clamp(r.origin.y, -6.0, std::max(-6.0, s.height + 6 - r.size.height));
  }
  resetFramesToThisOne(r);
  startPoint = p;
}

void QVClipView::resizeWithTouchPoint(Point p) {
  const ui::Size sup = superview() ? superview()->bounds().size : bounds().size;
  const double x = std::min(std::max(12.0, p.x), sup.width - 12);
  const double y = std::min(std::max(12.0, p.y), sup.height - 12);
  const ResizeMultiplyer& m = resizeMultiplyer;
  const double dx = m.widhtMultiplyer * (startPoint.x - x);
  const double dy = m.heightMultiplyer * (y - startPoint.y);
  const ui::Rect& b = contentFrame_;
  ui::Rect r(b.origin.x - m.xMultiplyer * dx, b.origin.y - m.yMultiplyer * dy, b.size.width + dx, b.size.height + dy);
  if (waterImage) {
    const ui::Size img = waterImage.size();
    if (img.width > 0 && img.height > 0) {
      switch (dragState) {
        case 3: case 5: case 6: case 8:
          r.size.height = r.size.width * img.height / img.width;
          break;
        case 1: case 2:
          r.size.width = r.size.height * img.width / img.height;
          r.origin.x = static_cast<float>(contentFrame_.midX()) - r.size.width / 2;
          break;
        case 7:
          r.size.height = r.size.width * img.height / img.width;
          r.origin.y = static_cast<float>(contentFrame_.midY()) - r.size.height / 2;
          break;
        default: break;
      }
    }
  }
  const double min = minimumSize();
  if (r.size.width < min) {
    r.origin.x = b.origin.x;
    r.size.width = b.size.width;
  }
  if (r.size.height < min) {
    r.origin.y = b.origin.y;
    r.size.height = b.size.height;
  }
  resetFramesToThisOne(r);
  startPoint = Point{x, y};
}

// ---------------------------------------------------------------- mouse

void QVClipView::handleMouseDown(const ui::Event* e) {
  if (e && e->clickCount == 2) {
    if (delegate) delegate->clipViewMouseDoubleClick(*this);
    return;
  }
  if (clipState == 0) {
    lastDate = foundation::monotonicNow();
    clipState = 1;
    const Point loc = fetchLocationFromScreen(screenLocation(e));
    // A press on the screen's top row of pixels stands on the frame's top edge (y going up): it is in the frame.
    const ui::Rect f = frame();
    if (loc.x >= f.minX() && loc.x <= f.maxX() && loc.y >= f.minY() && loc.y <= f.maxY()) rectBeginPoint = loc;
  }
  // To the front; left alone when it is there already: taken out under a press, the border would lose the
  // drags that follow (they go to the view that was pressed).
  if (cropBorderView_ && (subviews().empty() || subviews().back() != cropBorderView_.get())) {
    cropBorderView_->removeFromSuperview();
    addSubview(cropBorderView_.get());
  }
  const Point p = locationInView(e);
  if (cropBorderView_ && contentView_) {
    const Point pb = cropBorderView_->convertPointFromView(p, this);
    if (SnipUtil::isPoint(p, contentView_->frame()) && !cropBorderView_->isInResizeRect(pb)) {
      dragMode = 2;
    } else if (SnipUtil::isPoint(p, cropBorderView_->frame())) {
      const ui::Size s = cropBorderView_->bounds().size;
      theAnchor = anchorNearest(pb, s.width, s.height);
      dragMode = 1;
      fillMultiplyer();
    } else {
      dragMode = 0;
    }
  } else {
    dragMode = 0;
  }
  resetToolBarFrame();
  resetIndicatorField();
  startPoint = p;
  if (recordSourceIs(QVRecordVideoTypeFullScreen)) handleMouseUp(e);
}

void QVClipView::handleMouseMoved(const ui::Event* e) {
  consoleLog("鼠标移动");
  if (clipState == 0 && delegate && delegate->respondsToClipViewMouseMoved()) {
    delegate->clipViewMouseMoved(e);
    lastContentRect = contentRect;
  }
  if (recordSourceIs(QVRecordVideoTypeFullScreen)) handleMouseDown(e);
}

void QVClipView::mouseDragged(const ui::Event& e) {
  if (recordSourceIs(QVRecordVideoTypeWindow) && !waterImage) return;
  onlyClipCurrentWindow = false;
  if (clipState == 1 || clipState == 2) {
    clipState = 2;
    rectEndPoint = fetchLocationFromScreen(screenLocation(&e));
    if (waterImage) {
      setFrameForContentView(contentRect);
    } else {
      setFrameForContentView(ui::Rect(std::min(rectBeginPoint.x, rectEndPoint.x), std::min(rectBeginPoint.y, rectEndPoint.y),
                                  std::fabs(rectBeginPoint.x - rectEndPoint.x), std::fabs(rectBeginPoint.y - rectEndPoint.y)));
    }
    return;
  }
  const Point p = locationInView(&e);
  if (dragMode == 2) moveWithTouchPoint(p);
  else if (dragMode == 1) resizeWithTouchPoint(p);
  resetToolBarFrame();
  resetIndicatorField();
}

void QVClipView::handleMouseUp(const ui::Event* e) {
  const double min = minimumSize();
  const bool toolbarShown = toolbarView_ && toolbarView_->superview();
  if (!toolbarShown) {
    if (clipState == 1 && type == 0) {
      if (delegate) delegate->clipViewClipCurrentWindow(*this);
    } else {
      if (toolbarView_) {
        addSubview(toolbarView_);
        if (auto main = ui::Screen::mainScreen())
          toolbarView_->setFrameOrigin(Point{main->frame().size.width / 2, main->frame().size.height / 2});
      }
      if (foundation::monotonicNow() - lastDate < 0.5 && contentRect.size.width < min && contentRect.size.height < min)
        setFrameForContentView(lastContentRect);
      if (toolbarView_) toolbarView_->setFrame(toolbarFrame());
      if (!toolbarView_ || toolbarView_->alphaValue() == 0) {
        if (toolbarView_) toolbarView_->setAlphaValue(1);
        if (delegate) delegate->recordViewDidShowToolBar(*this);
      }
    }
  }
  if (clipState == 2) {
    if (contentRect.size.width < min)
      setFrameForContentView(ui::Rect(contentRect.origin.x, contentRect.origin.y, min, contentRect.size.height));
    if (contentRect.size.height < min)
      setFrameForContentView(ui::Rect(contentRect.origin.x, contentRect.origin.y, contentRect.size.width, min));
  }
  if (auto main = ui::Screen::mainScreen(); main && contentRect == main->frame()) {
    if (delegate) delegate->clipViewClipFullScreen(*this);
  }
  clipState = 3;
  if (recordSourceIs(QVRecordVideoTypeWindow)) {
    // A click on a snapped window confirms it through the overlay that opened last.
    auto* wc = dynamic_cast<selection::QVRecordScreenWindowController*>(AppDelegate::sharedInstance()->recordWC);
    if (wc && wc->recordScreenView()) wc->recordScreenView()->startNoteButtonClick();
  }
  if (delegate && delegate->respondsToClipViewCancleSelected()) setHidden(true);
  setNeedsDisplay();
}

void QVClipView::rightMouseUp(const ui::Event& e) {
  if (delegate) delegate->clipViewCancleSelected(*this);
}

// ---------------------------------------------------------------- drawing

void QVClipView::drawRect(const ui::Rect& dirty, ui::GraphicsContext& ctx) {
  // The owner's veil (the layer's background until the first hover) lies under the view's own drawing.
  double veil = 0;
  if (const auto& bg = layer()->backgroundColor()) veil = bg->alphaComponent();
  const double outside = 1 - (1 - overlayAlpha_) * (1 - veil);
  // Nothing to dim (the placement dialog's view over its picture): what lies below stays as it is.
  if (outside > 0 || veil > 0) NRImageCropOverlayView::drawRect(dirty, ctx);
  TZLog::showMessage("-[QVClipView drawRect:]", __LINE__);
  consoleLog("开始绘制");
  const ui::Rect hole = contentView_ ? contentView_->frame() : ui::Rect();
  ctx.saveGraphicsState();
  if (desktopSnapshot_) {
    // No compositing manager: the desktop as it was, dimmed, stands for the screen behind the overlay.
    ctx.setCompositingOperation(ui::CompositingOperation::Copy);
    ctx.drawImage(desktopSnapshot_, bounds());
    ctx.setCompositingOperation(ui::CompositingOperation::SourceOver);
    const ui::Color dim = ui::Color::colorWithDeviceRed(0, 0, 0, outside);
    const ui::Rect b = bounds();
    if (hole.isEmpty()) {
      ctx.fillRect(b, dim);
    } else {
      ctx.fillRect(ui::Rect(b.minX(), b.minY(), b.size.width, hole.minY() - b.minY()), dim);
      ctx.fillRect(ui::Rect(b.minX(), hole.maxY(), b.size.width, b.maxY() - hole.maxY()), dim);
      ctx.fillRect(ui::Rect(b.minX(), hole.minY(), hole.minX() - b.minX(), hole.size.height), dim);
      ctx.fillRect(ui::Rect(hole.maxX(), hole.minY(), b.maxX() - hole.maxX(), hole.size.height), dim);
    }
    if (veil > 0) ctx.fillRect(hole, ui::Color::colorWithDeviceRed(0, 0, 0, veil));
  } else if (outside > 0 || veil > 0) {
    ctx.setCompositingOperation(ui::CompositingOperation::Copy);
    ctx.fillRect(bounds(), ui::Color::colorWithDeviceRed(0, 0, 0, outside));
    ctx.fillRect(hole, veil > 0 ? ui::Color::colorWithDeviceRed(0, 0, 0, veil) : ui::Color::clearColor());
  }
  ctx.restoreGraphicsState();
  if (waterImage && contentView_) ctx.drawImage(waterImage, hole);
  if (frameTextField_ && contentView_) {
    // The size that is recorded, in device pixels.
    std::optional<ui::Size> recorded = delegate ? delegate->recordedSizeOfContentFrame(*this, hole) : std::nullopt;
    if (!recorded) {
      const double k = window() ? window()->backingScaleFactor() : 1;
      recorded = selection::QVRecordScreenWindowController::selectedRegionForContentFrame(hole, bounds().size, k).size;
    }
    char title[64];
    std::snprintf(title, sizeof title, "%.fx%.f", recorded->width, recorded->height);
    if (frameTextField_->title() != title) frameTextField_->setTitle(title);
    const double barH = indicatorView_ ? indicatorView_->frame().size.height : 30;
    const double cancelX = cancelBtn_ ? cancelBtn_->frame().minX() : 90;
    frameTextField_->setFrame(ui::Rect(10, (barH - 24) / 2, cancelX - 10, 24));
  }
  if (contentView_)
    AppDelegate::sharedInstance()->lastWindowRect = capture::Rect{hole.origin.x, hole.origin.y, hole.size.width, hole.size.height};
  drawMagnifier(ctx);
  consoleLog("结束绘制");
}
