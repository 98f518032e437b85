#include "engine/FrameCompositor.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace compositor {
namespace {

constexpr QImage::Format kFrameFormat = QImage::Format_ARGB32_Premultiplied;
constexpr double kReferenceWidth = 594;
constexpr double kMaxWatermarkWidth = 560;
constexpr double kTextBox = 1080;
constexpr double kTextSlack = 40;

// Truncates toward zero into int range; NaN gives 0.
int truncToInt(double v) {
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -1e9, 1e9);
  return static_cast<int>(std::trunc(v));
}

CursorImage makeArrow() {
  // Tip at (3, 7) in a 20 x 28 image: 7 is a quarter of 28 (see standardArrowCursor()).
  constexpr int kW = 20, kH = 28;
  const QPointF tip(3, 7);
  QImage img(kW, kH, kFrameFormat);
  img.fill(Qt::transparent);
  QPainterPath path;
  const QPointF pts[] = {{0, 0}, {0, 16.5}, {4, 12.7}, {6.6, 18.6}, {9.0, 17.6}, {6.5, 11.8}, {11.8, 11.8}};
  path.moveTo(tip + pts[0]);
  for (size_t i = 1; i < std::size(pts); ++i) path.lineTo(tip + pts[i]);
  path.closeSubpath();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.strokePath(path, QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.fillPath(path, Qt::black);
  p.end();
  return {img, tip};
}

}  // namespace

// --- Geometry -------------------------------------------------------------------------------------------

QSize frameSizeForCaptureRect(const QRectF& captureRect) {
  return QSize(std::max(0, truncToInt(captureRect.width())), std::max(0, truncToInt(captureRect.height())));
}

QRectF flipRect(const QRectF& rect, double containerHeight) {
  return QRectF(rect.x(), containerHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QRectF evenRect(const QRectF& rect) {
  auto even = [](double v) { return 2 * std::floor(v / 2); };
  return QRectF(even(rect.x()), even(rect.y()), even(rect.width()), even(rect.height()));
}

const CursorImage& standardArrowCursor() {
  static const CursorImage arrow = makeArrow();
  return arrow;
}

CursorGeometry cursorGeometry(QPointF mouseLocation, QPointF captureOrigin, QSizeF cursorSize, QPointF hotSpot) {
  CursorGeometry g;
  const int mx = truncToInt(mouseLocation.x());
  const int my = truncToInt(mouseLocation.y());
  g.cw = truncToInt(cursorSize.width());
  g.ch = truncToInt(cursorSize.height());
  const int half = g.ch / 2;
  g.ox = truncToInt(mx - captureOrigin.x() - hotSpot.x());
  g.oy = truncToInt(my - captureOrigin.y() - (half + hotSpot.y()));
  g.kx = g.ox + g.cw * 0.5;
  g.ky = g.oy + g.ch * 0.5;
  return g;
}

// --- Click state ----------------------------------------------------------------------------------------

ClickStep advanceClickState(ClickState& click, const CursorGeometry& g, bool isMouseHight, bool isMouseClickEffect) {
  ClickStep step;
  if (isMouseHight) {
    const bool underRing = click.isCursorClick && click.cursorCenter.x() == g.kx - 30 &&
                           click.cursorCenter.y() == g.ky - 30;
    step.drawHighlight = !underRing;
  }
  if (isMouseClickEffect && click.isCursorClick && click.cursorEffectWidth > 0) {
    if (click.cursorEffectWidth == 30) click.cursorCenter = QPointF(g.kx - 30, g.ky - 30);
    click.cursorEffectWidth += 2;
    if (click.cursorEffectWidth >= 60) {
      click.isCursorClick = false;
      click.cursorEffectWidth = 0;
    } else {
      step.drawRing = true;
      step.ringOrigin = click.cursorCenter;
      step.cursorEffectWidth = click.cursorEffectWidth;
      step.ringRadius = click.cursorEffectWidth / 2.0 - 6;
    }
  }
  return step;
}

// --- Watermark ------------------------------------------------------------------------------------------

WatermarkPlacement readWatermarkPlacement(const foundation::UserDefaults& defaults) {
  WatermarkPlacement p;
  p.centerX = defaults.floatForKey("Watermark_center_x");
  p.centerY = defaults.floatForKey("Watermark_center_y");
  p.scale = defaults.floatForKey("Watermark_scale");
  return p;
}

QRectF watermarkRect(QSizeF imageSize, QSize frameSize, const WatermarkPlacement& placement, bool isTimeText) {
  const float w = static_cast<float>(frameSize.width());
  const float h = static_cast<float>(frameSize.height());
  const float s = placement.scale * (w / static_cast<float>(kReferenceWidth));
  const float cx = placement.centerX * w;
  const float cy = placement.centerY * h;
  double bw = imageSize.width(), bh = imageSize.height();
  if (bw > kMaxWatermarkWidth) {
    bh = imageSize.height() / imageSize.width() * kMaxWatermarkWidth;
    bw = kMaxWatermarkWidth;
  }
  const double dw = bw * s, dh = bh * s;
  double x = cx, y = cy;
  if (isTimeText) {
    if (!(cx > 0)) x = dw / 2;
    if (!(cy > 0)) y = dh / 2;
  }
  return QRectF(x - dw / 2, y - dh / 2, dw, dh);
}

std::string timeTextForDate(const std::vector<std::string>& styles, int64_t styleIndex, double secondsSince1970) {
  if (styles.empty()) return {};
  const uint64_t i = static_cast<uint64_t>(styleIndex);
  return foundation::formatDate(secondsSince1970, i < styles.size() ? styles[i] : styles[0]);
}

QFont watermarkFont(const std::string& fontName, double pointSize) {
  const int size = truncToInt(pointSize);
  const int pixels = size >= 1 ? size : 20;
  if (!fontName.empty()) {
    const QString family = QString::fromStdString(fontName);
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
      QFont font(family);
      font.setPixelSize(pixels);
      return font;
    }
    foundation::consoleLog("Watermark font \"%s\" not found; using the system font", fontName.c_str());
  }
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // No name asks for the system font at the size; a name this machine lacks keeps the default size.
  font.setPixelSize(fontName.empty() ? pixels : 20);
  return font;
}

QImage saveImageWithText(const std::string& text, const QFont& font, const QColor& color, float alpha) {
  if (text.empty()) return {};
  const QString str = QString::fromStdString(text);
  QFont f = font;
  // Frame points are pixels: a size in typographic points is taken as that many pixels.
  if (f.pixelSize() <= 0) f.setPixelSize(std::max(1, static_cast<int>(std::lround(f.pointSizeF()))));
  const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
  QImage probe(1, 1, kFrameFormat);
  const QRectF box = QFontMetricsF(f, &probe).boundingRect(QRectF(0, 0, kTextBox, kTextBox), flags, str);
  const int w = static_cast<int>(std::ceil(std::min(box.width(), kTextBox)));
  const int h = static_cast<int>(std::ceil(std::min(box.height(), kTextBox)));
  if (w <= 0 || h <= 0) return {};
  QImage image(w, h, kFrameFormat);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  QColor c = color;
  c.setAlphaF(std::isnan(alpha) ? 1.0f : std::clamp(alpha, 0.0f, 1.0f));
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(f);
  p.setPen(c);
  p.drawText(QRectF(0, 0, w + kTextSlack, h), flags, str);
  p.end();
  return image;
}

QImage WatermarkTextCache::imageWithText(const std::string& text, const QFont& font, const QColor& color,
                                         float alpha) {
  const QRgb key = color.rgba();
  if (valid_ && text == text_ && font == font_ && key == color_ && alpha == alpha_) return image_;
  image_ = saveImageWithText(text, font, color, alpha);
  text_ = text;
  font_ = font;
  color_ = key;
  alpha_ = alpha;
  valid_ = true;
  return image_;
}

QImage loadWatermarkImage(const std::string& path) {
  if (path.empty() || !QFileInfo::exists(QString::fromStdString(path))) {
    foundation::consoleLog("Watermark image not found: %s", path.c_str());
    return {};
  }
  QImageReader reader(QString::fromStdString(path));
  const QSize announced = reader.size();
  if (announced.isValid() && int64_t(announced.width()) * announced.height() > kMaxWatermarkPixels) {
    foundation::consoleLog("Watermark image too large (%dx%d): %s", announced.width(), announced.height(),
                           path.c_str());
    return {};
  }
  // Bounds decoders that do not announce their size too (MB; 4 bytes a pixel).
  reader.setAllocationLimit(static_cast<int>(kMaxWatermarkPixels * 4 / (1024 * 1024)) + 1);
  QImage image = reader.read();
  if (image.isNull()) {
    foundation::consoleLog("Watermark image could not be read: %s (%s)", path.c_str(),
                           reader.errorString().toStdString().c_str());
    return {};
  }
  if (int64_t(image.width()) * image.height() > kMaxWatermarkPixels) {
    foundation::consoleLog("Watermark image too large (%dx%d): %s", image.width(), image.height(), path.c_str());
    return {};
  }
  image.convertTo(kFrameFormat);
  return image;
}

// --- Frames ---------------------------------------------------------------------------------------------

QImage FrameCompositor::imageFromPixelBuffer(const capture::PixelBufferRef& buffer) {
  if (!buffer || buffer->width() <= 0 || buffer->height() <= 0 || !buffer->baseAddress()) return {};
  const size_t bpr = buffer->bytesPerRow();
  if (bpr < static_cast<size_t>(buffer->width()) * 4 || bpr % 4 != 0) return {};
  buffer->lockBaseAddress();
  auto* keep = new capture::PixelBufferRef(buffer);
  QImage image(
      buffer->baseAddress(), buffer->width(), buffer->height(), static_cast<qsizetype>(bpr), kFrameFormat,
      [](void* info) { delete static_cast<capture::PixelBufferRef*>(info); }, keep);
  buffer->unlockBaseAddress();
  if (image.isNull()) {
    delete keep;
    return {};
  }
  return image;
}

void FrameCompositor::noFrame(const char* why, double w, double h) {
  if (loggedNoFrame_) return;
  loggedNoFrame_ = true;
  foundation::consoleLog("No frame made: %s (capture rectangle %gx%g)", why, w, h);
}

QImage FrameCompositor::appendMouseCursor(QImage& frame, const FrameInputs& in, ClickState& click,
                                          std::mutex* timingLock) {
  const QSize size = frameSizeForCaptureRect(in.captureRect);
  if (size.isEmpty()) {
    noFrame("empty capture rectangle", in.captureRect.width(), in.captureRect.height());
    return {};
  }
  if (frame.isNull()) {
    noFrame("no picture", in.captureRect.width(), in.captureRect.height());
    return {};
  }
  // Paint through the caller's reference: a second reference would make QPainter copy the whole frame.
  QImage scaled;
  QImage* target = &frame;
  if (frame.size() != size) {
    scaled = frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.isNull() && scaled.format() != kFrameFormat) scaled.convertTo(kFrameFormat);
    target = &scaled;
  } else if (frame.format() != kFrameFormat) {
    frame.convertTo(kFrameFormat);
  }
  if (target->isNull()) {
    noFrame("frame could not be allocated", in.captureRect.width(), in.captureRect.height());
    return {};
  }
  const double H = size.height();

  // Window-server bounds have a top-left origin; the mouse location a lower-left one.
  const QRectF rect = in.isWindowMode ? flipRect(in.captureRect, in.mainScreenHeight) : in.captureRect;
  const QPointF origin(rect.x(), rect.y());
  const CursorGeometry g =
      cursorGeometry(in.mouseLocation, origin, in.cursor.image.deviceIndependentSize(), in.cursor.hotSpot);

  ClickStep step;
  if (timingLock) {
    std::lock_guard<std::mutex> lock(*timingLock);
    step = advanceClickState(click, g, in.isMouseHight, in.isMouseClickEffect);
  } else {
    step = advanceClickState(click, g, in.isMouseHight, in.isMouseClickEffect);
  }
  if (step.drawRing) foundation::consoleLog("self.cursorEffectWidth:%f", step.cursorEffectWidth);

  {
    QPainter p(target);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (step.drawHighlight) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgbF(0, 1, 1, 0.6f));
      p.drawEllipse(flipRect(QRectF(g.kx - 20, g.ky - 20, 40, 40), H));
    }
    if (step.drawRing) {
      p.setPen(QPen(QColor(56, 116, 175), 3));
      p.setBrush(Qt::NoBrush);
      const QPointF centre(step.ringOrigin.x() + 30, H - (step.ringOrigin.y() + 30));
      p.drawEllipse(centre, step.ringRadius, step.ringRadius);
    }
    if (in.isShowMouse && g.cw > 0 && g.ch > 0 && !in.cursor.image.isNull())
      p.drawImage(flipRect(QRectF(g.ox, g.oy, g.cw, g.ch), H), in.cursor.image);
    p.end();
  }
  paintWatermark(*target, in);
  loggedNoFrame_ = false;
  return *target;
}

void FrameCompositor::paintWatermark(QImage& frame, const FrameInputs& in) {
  QImage image;
  bool isTimeText = false;
  if (in.watermarkType == kWatermarkText && in.isTimeTextWatermark) {
    const double date = in.timeTextDate ? *in.timeTextDate : foundation::wallClockNow();
    const std::string text = timeTextForDate(in.timeFramStyles, in.timeFramStyleIndex, date);
    image = timeText_.imageWithText(text, in.textWatermarkFont, in.textWatermarkColor, in.watermarkAlpha);
    isTimeText = true;
  } else if (in.watermarkType == kWatermarkText || in.watermarkType == kWatermarkImage) {
    image = in.watermarkImage;
  }
  if (image.isNull()) return;

  const QRectF r = watermarkRect(image.deviceIndependentSize(), frame.size(), in.placement, isTimeText);
  if (!(r.width() > 0 && r.height() > 0)) return;
  const QRectF t = flipRect(r, frame.height());
  const QRectF bounds(0, 0, frame.width(), frame.height());
  if (!t.intersects(bounds)) return;

  QPainter p(&frame);
  const double frameArea = double(frame.width()) * frame.height();
  if (t.width() <= 32767 && t.height() <= 32767 && t.width() * t.height() <= 4 * frameArea) {
    // Scaled once per image and size, then blended at whole pixels.
    const QSize ds(static_cast<int>(std::lround(t.width())), static_cast<int>(std::lround(t.height())));
    const QPoint at(static_cast<int>(std::lround(t.x())), static_cast<int>(std::lround(t.y())));
    if (ds.isEmpty()) return;
    if (ds == image.size()) {
      p.drawImage(at, image);
      return;
    }
    if (scaledKey_ != image.cacheKey() || scaledSize_ != ds || scaled_.isNull()) {
      scaled_ = image.scaled(ds, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      scaledKey_ = image.cacheKey();
      scaledSize_ = ds;
    }
    p.drawImage(at, scaled_);
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(bounds);
    p.drawImage(t, image);
  }
}

QImage FrameCompositor::getCapturedImage(WindowCapture& window, FrameInputs in, ClickState& click,
                                         std::mutex* timingLock) {
  for (auto it = window.desktopElements.rbegin(); it != window.desktopElements.rend(); ++it) {
    if (*it != window.selectedWindowNumber || !window.windowBounds) continue;
    if (const std::optional<QRectF> bounds = window.windowBounds(*it)) window.captureRect = evenRect(*bounds);
  }
  const QRectF rect = window.captureRect;
  QImage picture;
  if (frameSizeForCaptureRect(rect).isEmpty()) {
    noFrame("empty window rectangle", rect.width(), rect.height());
    return {};
  }
  if (!window.exceptWinodwArrayEmpty) {
    if (window.imageOfWindows) picture = window.imageOfWindows(window.desktopElements, rect);
  } else if (window.imageOfScreenRect) {
    picture = window.imageOfScreenRect(rect);
  }
  if (picture.isNull()) {
    noFrame("no window image", rect.width(), rect.height());
    return {};
  }
  in.captureRect = rect;
  in.isWindowMode = true;
  QImage composite = appendMouseCursor(picture, in, click, timingLock);
  const QSize size = frameSizeForCaptureRect(rect);
  if (!composite.isNull() && composite.size() != size) return composite.copy(QRect(QPoint(0, 0), size));
  return composite;
}

capture::PixelBufferRef FrameCompositor::pixelBufferFromCGImage(const QImage& image, QSizeF size) {
  const int w = truncToInt(size.width()), h = truncToInt(size.height());
  if (image.isNull() || w <= 0 || h <= 0) return nullptr;
  const QImage src = image.format() == kFrameFormat ? image : image.convertToFormat(kFrameFormat);
  if (src.isNull()) return nullptr;
  if (src.size() == QSize(w, h)) {
    // The buffer shares the image's pixels and keeps them alive; the encoder only reads them.
    uint8_t* bits = const_cast<uint8_t*>(src.constBits());
    return std::make_shared<capture::PixelBuffer>(w, h, static_cast<size_t>(src.bytesPerLine()), bits,
                                                  [keep = src](uint8_t*) {});
  }
  auto buffer = std::make_shared<capture::PixelBuffer>(w, h);
  if (buffer->dataSize() == 0) return nullptr;
  // Unscaled from the lower-left corner: the image's last row lands on the buffer's last row.
  const int rowOffset = h - src.height();
  const size_t rowBytes = static_cast<size_t>(std::min(w, src.width())) * 4;
  for (int r = 0; r < src.height(); ++r) {
    const int dst = r + rowOffset;
    if (dst < 0 || dst >= h) continue;
    std::memcpy(buffer->baseAddress() + static_cast<size_t>(dst) * buffer->bytesPerRow(), src.constScanLine(r),
                rowBytes);
  }
  return buffer;
}

}  // namespace compositor
