// The selection view's magnifier and the desktop snapshot it reads from.
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/QVRecordManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "selection/QVClipView.h"
#include "selection/SnipUtil.h"
#include "selection/TFImage.h"
#include "state/AppDelegate.h"
#include "state/CommonServices.h"
#include "state/LanguageManager.h"
#include "state/TZLog.h"

using foundation::consoleLog;

namespace {

// The arrow cursor's image size and hot spot (from its top-left), in points.
constexpr double kArrowWidth = 16, kArrowHeight = 16, kArrowHotX = 1, kArrowHotY = 1;

// The screen the view's window covers (an overlay fills its screen), else the one under the mouse.
std::optional<ui::Screen> screenOf(const ui::View& view) {
  if (ui::Window* w = view.window()) {
    const ui::Rect f = w->frame();
    for (const ui::Screen& s : ui::Screen::screens())
      if (s.frame().containsPoint(ui::Point{f.midX(), f.midY()})) return s;
  }
  return PointConversion::currentScreenForMouseLocation();
}

// Nearest-pixel resampling to w x h.
windowserver::Image resampled(const windowserver::Image& src, int w, int h) {
  windowserver::Image out;
  if (src.isNull() || w <= 0 || h <= 0) return out;
  out.width = w;
  out.height = h;
  out.bytesPerRow = static_cast<size_t>(w) * 4;
  out.data.resize(out.bytesPerRow * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const int sy = std::min(src.height - 1, static_cast<int>(static_cast<int64_t>(y) * src.height / h));
    const uint8_t* row = src.data.data() + src.bytesPerRow * static_cast<size_t>(sy);
    uint8_t* d = out.data.data() + out.bytesPerRow * static_cast<size_t>(y);
    for (int x = 0; x < w; ++x) {
      const int sx = std::min(src.width - 1, static_cast<int>(static_cast<int64_t>(x) * src.width / w));
      std::copy_n(row + 4 * sx, 4, d + 4 * x);
    }
  }
  return out;
}

// The mouse location, in screen points, of the point that holds the pointer's device pixel: its left edge and,
// y going up, its top edge, as an unscaled screen gives it. Qt's own pointer position rounds to the nearest point:
// on a scaled screen half the pixels would read their neighbour's colour and draw the cross one point off.
ui::Point pointerPoint() {
  const std::optional<windowserver::Point> p = windowserver::pointerLocation();
  if (!p) return ui::Event::mouseLocation();
  const ui::Rect pixel = ui::Screen::rectFromRootPixels(ui::Rect(p->x, p->y, 1, 1));
  return ui::Point{std::floor(pixel.origin.x + 1e-9), std::floor(pixel.origin.y + 1e-9) + 1};
}

}  // namespace

void QVClipView::setUpMagnifier() {
  const bool magnifies = type == 1 && recordSourceIs(QVRecordVideoTypeArea);
  // The window list: every on-screen window, and the same less the program's own full-screen windows.
  onScreenWindows_ = magnifies ? windowserver::onScreenWindowNumbers() : std::vector<uint32_t>{};
  desktopElements_ = onScreenWindows_;

  if (cursorpointView_) cursorpointView_->removeFromSuperview();
  auto panel = std::make_unique<ui::View>(ui::Rect(0, 0, 80, 80));
  panel->setWantsLayer(true);
  panel->layer()->setBorderWidth(1);
  panel->layer()->setBorderColor(ui::Color::colorWithDeviceRed(0, 0, 0, 0.1));
  panel->layer()->setCornerRadius(6);
  panel->layer()->setMasksToBounds(true);
  panel->layer()->setBackgroundColor(ui::Color::colorWithDeviceRed(0, 0, 0, 0.5));

  auto image = std::make_unique<ui::ImageView>(ui::Rect(0, 30, 80, 50));
  image->setWantsLayer(true);
  image->layer()->setBackgroundColor(ui::Color::colorWithDeviceRed(136 / 255.0, 136 / 255.0, 136 / 255.0, 0.5));
  image->setImageScaling(ui::ImageScaling::AxesIndependently);
  for (const ui::Rect& r : {ui::Rect(0, 25, 80, 1), ui::Rect(39.5, 0, 1, 50)}) {
    auto line = std::make_unique<ui::View>(r);
    line->setWantsLayer(true);
    line->layer()->setBackgroundColor(ui::Color::colorWithDeviceRed(1, 0, 0, 0.8));
    image->addSubview(std::move(line));
  }

  auto text = std::make_unique<ui::TextField>(ui::Rect(0, 0, 80, 30));
  text->setAlignment(ui::TextAlignment::Center);
  text->setFont(ui::Font::systemFontOfSize(10));
  text->setBordered(false);
  text->setBezeled(false);
  text->setEditable(false);
  text->setSelectable(false);
  text->setDrawsBackground(true);
  text->setBackgroundColor(ui::Color::colorWithDeviceRed(0, 0, 0, 0.5));
  text->setTextColor(ui::Color::whiteColor());
  text->cell()->setWraps(true);  // two lines

  cursorImageView_ = panel->addSubview(std::move(image));
  cursorTextView_ = panel->addSubview(std::move(text));
  panel->setHidden(true);
  cursorpointView_ = addSubview(std::move(panel));

  if (!magnifies) return;
  // The snapshot of the view's own screen; drawing reads only this.
  screenImageRef_ = getCapturedImage();
  const std::optional<ui::Screen> s = screenOf(*this);
  const ui::Size size = s ? s->frame().size : ui::Size{0, 0};
  screenImage_ = getNSImageWithCGImageRef(screenImageRef_, ui::Rect(0, 0, size.width, size.height));
}

windowserver::Image QVClipView::getCapturedImage() {
  const std::optional<ui::Screen> s = screenOf(*this);
  if (!s) return {};
  const ui::Rect f = s->frame();
  const std::string title = LanguageManager::localizedStringForKey("Meun_App");
  for (size_t i = desktopElements_.size(); i-- > 0;) {
    if (i >= onScreenWindows_.size()) continue;
    const std::optional<windowserver::WindowInfo> info = windowserver::windowInfo(onScreenWindows_[i]);
    if (!info) continue;
    const foundation::PlistDict d = windowserver::toDictionary(*info);
    const auto name = d.find(windowserver::kCGWindowName);
    const auto bounds = d.find(windowserver::kCGWindowBounds);
    if (name == d.end() || bounds == d.end() || bounds->second.type() != foundation::PlistValue::Type::Dict) continue;
    const foundation::PlistDict& b = bounds->second.toDict();
    const auto w = b.find("Width"), h = b.find("Height");
    if (w == b.end() || h == b.end()) continue;
    // Window bounds are device pixels: the screen's own.
    const ui::Size px = s->pixelGeometry().size;
    if (name->second.toString() == title && static_cast<float>(w->second.toDouble()) == static_cast<float>(px.width) &&
        static_cast<float>(h->second.toDouble()) == static_cast<float>(px.height))
      desktopElements_.erase(desktopElements_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // The screen in device pixels, then one pixel per point.
  const double scale = std::max(1.0, s->backingScaleFactor());
  const windowserver::Rect ws = windowserver::windowServerRectFromScreenRect(
      {f.origin.x * scale, f.origin.y * scale, f.size.width * scale, f.size.height * scale});
  windowserver::Image shot = windowserver::imageOfWindowsOverBackground(ws, desktopElements_);
  const int w = static_cast<int>(std::lround(f.size.width)), h = static_cast<int>(std::lround(f.size.height));
  if (!shot.isNull() && (shot.width != w || shot.height != h)) shot = resampled(shot, w, h);
  consoleLog("%s {{%g, %g}, {%g, %g}}", "-[QVClipView getCapturedImage]", f.origin.x, f.origin.y, f.size.width,
             f.size.height);
  return shot;
}

ui::Image QVClipView::getNSImageWithCGImageRef(const windowserver::Image& image, const ui::Rect& rect) {
  TZLog::showMessage("-[QVClipView getNSImageWithCGImageRef:rect:]", __LINE__);
  if (image.isNull()) return {};
  const ui::Image whole = ui::Image::imageWithBGRA(image.data.data(), image.width, image.height,
                                                   static_cast<int>(image.bytesPerRow));
  if (rect == ui::Rect(0, 0, image.width, image.height)) return whole;
  QImage out(image.width, image.height, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  // rect has its origin at the bottom left.
  whole.drawInQtRect(p, QRectF(rect.origin.x, image.height - rect.maxY(), rect.size.width, rect.size.height));
  p.end();
  TZLog::showMessage("-[QVClipView getNSImageWithCGImageRef:rect:]", __LINE__);
  return ui::Image::fromQImage(out);
}

void QVClipView::setScreenImageRef(windowserver::Image image) {
  screenImageRef_ = std::move(image);
  screenImage_ = getNSImageWithCGImageRef(screenImageRef_, ui::Rect(0, 0, screenImageRef_.width, screenImageRef_.height));
  setNeedsDisplay();
}

QVClipView::Loupe QVClipView::loupeAt(const windowserver::Image& snapshot, int ix, int iy) {
  Loupe l;
  if (snapshot.isNull()) return l;
  const int W = snapshot.width, H = snapshot.height;
  // A pointer on pixel row r of the screen (from the top) stands at y = H - r.
  l.column = std::clamp(ix, 0, W - 1);
  l.row = std::clamp(H - iy, 0, H - 1);
  l.cropX = std::clamp(l.column - 5, 0, std::max(0, W - 10));
  l.cropY = std::clamp(l.row - 5, 0, std::max(0, H - 10));
  const uint32_t p = snapshot.pixel(l.column, l.row);  // premultiplied; the snapshot is opaque
  l.r = ((p >> 16) & 0xff) / 255.0;
  l.g = ((p >> 8) & 0xff) / 255.0;
  l.b = (p & 0xff) / 255.0;
  return l;
}

void QVClipView::drawMagnifier(ui::GraphicsContext& ctx) {
  if (!cursorpointView_) return;
  const ui::Point m = fetchLocationFromScreen(pointerPoint());
  if (clipState == 3 || type != 1 || !recordSourceIs(QVRecordVideoTypeArea) || !SnipUtil::isPoint(m, bounds())) {
    if (!cursorpointView_->isHidden()) cursorpointView_->setHidden(true);
    return;
  }
  // In the view's (its screen's) coordinates.
  const int ix = static_cast<int>(m.x), iy = static_cast<int>(m.y);
  const int X = static_cast<int>(ix + static_cast<int>(kArrowWidth) - kArrowHotX);
  const int Y = static_cast<int>(iy - kArrowHotY - static_cast<int>(kArrowHeight) / 2);
  cursorpointView_->setFrameOrigin(ui::Point{static_cast<double>(X + 20), static_cast<double>(iy - 40)});

  const Loupe l = loupeAt(screenImageRef_, ix, iy);
  consoleLog("=================%f,%f,%f", l.r, l.g, l.b);
  ui::Image loupe;
  if (!screenImageRef_.isNull()) {
    const int cw = std::min(10, screenImageRef_.width), ch = std::min(10, screenImageRef_.height);
    const uint8_t* origin = screenImageRef_.data.data() + screenImageRef_.bytesPerRow * static_cast<size_t>(l.cropY) +
                            4 * static_cast<size_t>(l.cropX);
    loupe = TFImage::resizeImage(ui::Image::imageWithBGRA(origin, cw, ch, static_cast<int>(screenImageRef_.bytesPerRow)),
                                 ui::Size{80, 80});
  }
  cursorImageView_->setImage(loupe);
  char line[96];
  std::snprintf(line, sizeof line, "%d,%d\n%.f,%.f,%.f", X, Y, l.r * 255, l.g * 255, l.b * 255);
  if (cursorTextView_->stringValue() != line) cursorTextView_->setStringValue(line);
  if (cursorpointView_->isHidden()) cursorpointView_->setHidden(false);

  const ui::Color red = ui::Color::redColor();
  ui::BezierPath circle = ui::BezierPath::bezierPathWithOvalInRect(ui::Rect(ix - 12, iy - 12, 24, 24));
  ctx.strokePath(circle, red);
  ctx.fillRect(ui::Rect(ix - 0.5, iy - 17, 1, 34), red);
  ctx.fillRect(ui::Rect(ix - 17, iy - 0.5, 34, 1), red);
}
