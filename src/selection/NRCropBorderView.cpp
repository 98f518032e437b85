#include "selection/NRCropBorderView.h"

#include <cmath>

#include "kit/QuorvelColor.h"

namespace {

const ui::Cursor& cursorForHandle(size_t index) {
  static const ui::Cursor upDown = ui::Cursor::resizeUpDownCursor();
  static const ui::Cursor leftRight = ui::Cursor::resizeLeftRightCursor();
  static const ui::Cursor northEast = ui::Cursor::resizeNorthEastSouthWestCursor();
  static const ui::Cursor northWest = ui::Cursor::resizeNorthWestSouthEastCursor();
  switch (index & ~size_t{4}) {
    case 0: return northEast;
    case 1: return upDown;
    case 2: return northWest;
    default: return leftRight;
  }
}

bool inside(const ui::Rect& r, ui::Point p) {
  return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y && p.y < r.origin.y + r.size.height;
}

}  // namespace

NRCropBorderView::NRCropBorderView(const ui::Rect& frame)
    : ui::View(frame), borderColor_(ui::Color::colorWithDeviceRed(0, 130 / 255.0, 213 / 255.0, 0.85)) {
  setWantsLayer(true);
  layer()->setBackgroundColor(ui::Color::clearColor());
  updateTrackingAreas();
}

NRCropBorderView::~NRCropBorderView() {
  if (beDragging_) ui::Cursor::arrowCursor().set();
}

std::vector<ui::Rect> NRCropBorderView::handleRects(double w, double h) {
  return {{0, 0, 10, 10},          {w / 2 - 5, 0, 10, 10},  {w - 10, 0, 10, 10},      {w - 10, h / 2 - 5, 10, 10},
          {w - 10, h - 10, 10, 10}, {w / 2 - 5, h - 10, 10, 10}, {0, h - 10, 10, 10}, {0, h / 2 - 5, 10, 10}};
}

std::vector<ui::Rect> NRCropBorderView::smallHandleRects(double w, double h) {
  return {{2, 2, 6, 6},         {w / 2 - 3, 2, 6, 6},     {w - 8, 2, 6, 6}, {w - 8, h / 2 - 3, 6, 6},
          {w - 8, h - 8, 6, 6}, {w / 2 - 3, h - 8, 6, 6}, {2, h - 8, 6, 6}, {2, h / 2 - 3, 6, 6}};
}

void NRCropBorderView::setBorderColor(const ui::Color& c) {
  borderColor_ = c;
  setNeedsDisplay();
}

void NRCropBorderView::setHideHandleRect(bool hide) {
  hideHandleRect_ = hide;
  updateTrackingAreas();
  setNeedsDisplay();
}

bool NRCropBorderView::isInResizeRect(ui::Point p) const {
  for (const auto& r : handleTrackRectArray_)
    if (inside(r, p)) return true;
  return false;
}

void NRCropBorderView::updateTrackingAreas() {
  while (!trackingAreas().empty()) removeTrackingArea(trackingAreas().back().get());
  if (hideHandleRect_) return;
  const double w = frame().size.width, h = frame().size.height;
  handleTrackRectArray_ = handleRects(w, h);
  contentTrackRect_ = ui::Rect(10, 10, w - 20, h - 20);
  const uint32_t options = ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveInActiveApp;
  for (const auto& r : handleTrackRectArray_) addTrackingArea(std::make_shared<ui::TrackingArea>(r, options, this));
  addTrackingArea(std::make_shared<ui::TrackingArea>(contentTrackRect_, options, this));
}

void NRCropBorderView::resetCursorRects() {
  if (beDragging_) addCursorRect(contentTrackRect_, ui::Cursor::closedHandCursor());
}

const ui::Cursor* NRCropBorderView::cursorForPoint(ui::Point p) const {
  static const ui::Cursor open = ui::Cursor::openHandCursor();
  static const ui::Cursor closed = ui::Cursor::closedHandCursor();
  const ui::Cursor* cursor = nullptr;
  for (size_t i = 0; i < handleTrackRectArray_.size(); ++i)
    if (inside(handleTrackRectArray_[i], p)) cursor = &cursorForHandle(i);
  if (inside(contentTrackRect_, p)) cursor = beDragging_ ? &closed : &open;
  return cursor;
}

void NRCropBorderView::mouseEntered(const ui::Event& e) {
  if (hideHandleRect_) return;
  const ui::Point p = convertPointFromView(e.locationInWindow, nullptr);
  if (const ui::Cursor* c = cursorForPoint(p)) c->set();
}

void NRCropBorderView::mouseExited(const ui::Event&) {
  if (!beDragging_) ui::Cursor::arrowCursor().set();
}

void NRCropBorderView::mouseDown(const ui::Event& e) {
  ui::View::mouseDown(e);
  beDragging_ = true;
}

void NRCropBorderView::mouseDragged(const ui::Event& e) {
  ui::View::mouseDragged(e);
  beDragging_ = true;
}

void NRCropBorderView::mouseUp(const ui::Event& e) {
  ui::View::mouseUp(e);
  beDragging_ = false;
  if (!isInResizeRect(convertPointFromView(e.locationInWindow, nullptr))) ui::Cursor::openHandCursor().set();
}

void NRCropBorderView::drawRect(const ui::Rect&, ui::GraphicsContext& ctx) {
  const double w = bounds().size.width, h = bounds().size.height;
  // A dashed 2-point line whose centre runs 1 point outside the selection.
  const ui::Rect r = dashRect(w, h);
  const double dash = 6, gap = 3;
  const ui::Point corners[5] = {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()},
                                {r.minX(), r.minY()}};
  double phase = 0;  // distance into the current dash-gap period
  for (int side = 0; side < 4; ++side) {
    const ui::Point a = corners[side], b = corners[side + 1];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    double t = 0;
    while (t < len) {
      const bool on = phase < dash;
      const double step = std::min(len - t, on ? dash - phase : dash + gap - phase);
      if (on) {
        const double t0 = t / len, t1 = (t + step) / len;
        ctx.strokeLine({a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0}, {a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1},
                       borderColor_, 2);
      }
      t += step;
      phase = std::fmod(phase + step, dash + gap);
    }
  }
  if (hideHandleRect_) return;
  const ui::Color brand = Quorvel::quorvelBrandingColor();
  const ui::Color disc(brand.redComponent(), brand.greenComponent(), brand.blueComponent(), 0.85);
  for (const auto& hr : handleRects(w, h)) ctx.fillPath(ui::BezierPath::bezierPathWithOvalInRect(hr), disc);
  for (const auto& sr : smallHandleRects(w, h))
    ctx.fillPath(ui::BezierPath::bezierPathWithOvalInRect(sr), ui::Color::colorWithWhite(1, 0.95));
}
