#include "selection/TFImage.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/ui/View.h"

using foundation::consoleLog;

namespace {

QImage blank(int w, int h) {
  QImage out(std::max(w, 0), std::max(h, 0), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  return out;
}

// A JPEG factor the encoder accepts: above 0, at most 1.
int jpegQuality(double factor) {
  if (!(factor > 0)) factor = 0.01;
  return static_cast<int>(std::lround(std::clamp(factor, 0.01, 1.0) * 100));
}

std::vector<uint8_t> encode(const QImage& image, const char* format, int quality = -1) {
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // JPEG has no alpha: transparent parts become black unless put over white first.
  QImage source = image;
  if (std::string(format) == "JPEG" && image.hasAlphaChannel()) {
    source = QImage(image.size(), QImage::Format_RGB32);
    source.fill(Qt::white);
    QPainter p(&source);
    p.drawImage(0, 0, image);
  }
  if (!source.save(&buffer, format, quality)) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string lowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

QImage viewImage(ui::View& view, bool visibleOnly) {
  QWidget* w = view.widget();
  if (!w || w->width() <= 0 || w->height() <= 0) return {};
  QRect area = w->rect();
  if (visibleOnly && w->isVisible()) {
    const QRect visible = w->visibleRegion().boundingRect();
    if (!visible.isEmpty()) area = visible;
  }
  QImage out = blank(w->width(), w->height());
  QPainter p(&out);
  w->render(&p, area.topLeft(), QRegion(area), QWidget::DrawChildren);
  return out;
}

}  // namespace

ui::Image TFImage::resizeImage(const ui::Image& image, ui::Size size) {
  const int w = static_cast<int>(std::lround(size.width)), h = static_cast<int>(std::lround(size.height));
  if (!image || w <= 0 || h <= 0) return {};
  QImage out = blank(w, h);
  QPainter p(&out);
  image.drawInQtRect(p, QRectF(0, 0, w, h));
  p.end();
  return ui::Image::fromQImage(out);
}

ui::Image TFImage::imageFromView(ui::View& view) {
  const QImage img = viewImage(view, true);
  return img.isNull() ? ui::Image() : ui::Image::fromQImage(img);
}

bool TFImage::saveImage(const ui::Image& image, const std::string& fileName) {
  if (!image) return false;
  const std::string ext = lowerExtension(fileName);
  const bool jpeg = ext == "jpg" || ext == "jpeg";
  const std::vector<uint8_t> data = jpeg ? encode(image.toQImage(), "JPEG", jpegQuality(0.85)) : image.pngData();
  if (data.empty()) return false;
  QSaveFile file(QString::fromStdString(fileName));
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size())) !=
      static_cast<qint64>(data.size()))
    return false;
  return file.commit();
}

std::vector<uint8_t> TFImage::compressedImageDataWithImg(const ui::Image& image, double rate) {
  if (!image) return {};
  return encode(image.toQImage(), "JPEG", jpegQuality(static_cast<float>(rate)));
}

ui::Image TFImage::resizeImage1(const ui::Image& image, ui::Size target) {
  if (!image) return {};
  const double sw = image.size().width, sh = image.size().height, tw = target.width, th = target.height;
  if (!(sw > 0 && sh > 0 && tw > 0 && th > 0)) return {};
  const double scale = std::max(tw / sw, th / sh);
  const QRectF from((sw - tw / scale) / 2, (sh - th / scale) / 2, tw / scale, th / scale);
  QImage out = blank(static_cast<int>(std::lround(tw)), static_cast<int>(std::lround(th)));
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The source rectangle in the source's pixels (points times its density); y down, centred either way.
  const QImage src = image.toQImage();
  const double kx = src.width() / sw, ky = src.height() / sh;
  p.drawImage(QRectF(0, 0, tw, th), src, QRectF(from.x() * kx, from.y() * ky, from.width() * kx, from.height() * ky));
  p.end();
  return ui::Image::fromQImage(out);
}

ui::Image TFImage::resizeImage2(const ui::Image& image, ui::Size target) {
  if (!image) return {};
  const double sw = image.size().width, sh = image.size().height, tw = target.width, th = target.height;
  if (!(sw > 0 && sh > 0 && tw > 0 && th > 0)) return {};
  QImage out = blank(static_cast<int>(std::lround(tw)), static_cast<int>(std::lround(th)));
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (sw == tw && sh == th) {
    image.drawInQtRect(p, QRectF(0, 0, tw, th));
  } else {
    const double fx = tw / sw, fy = th / sh, scale = std::max(fx, fy);
    const double w = std::ceil(sw * scale), h = std::ceil(sh * scale);
    double ox = 0, oy = 0;
    if (fx > fy) oy = (th - h) / 2;
    else if (fy > fx) ox = (tw - w) / 2;
    // (ox, oy) is from the bottom left; the painter's y runs down.
    image.drawInQtRect(p, QRectF(ox, th - oy - h, w, h));
  }
  p.end();
  return ui::Image::fromQImage(out);
}

std::vector<uint8_t> TFImage::compressImgData(const std::vector<uint8_t>& data, int64_t aimKB) {
  if (data.empty()) return {};
  QImage img;
  if (!img.loadFromData(data.data(), static_cast<int>(data.size()))) return {};
  const double factor = static_cast<float>(static_cast<double>(aimKB) * 1000.0 / static_cast<double>(data.size()));
  std::vector<uint8_t> out = encode(img, "JPEG", jpegQuality(factor));
  if (out.empty()) return {};
  consoleLog("数据最终大小：%g， 压缩比率：%g", out.size() / 1000.0, static_cast<double>(out.size()) / data.size());
  return out;
}

ui::Image TFImage::jointedImageWithImages(const std::vector<ui::Image>& images) {
  double width = 0, height = 0;
  for (const ui::Image& i : images) {
    if (!i) continue;
    width += i.size().width;
    height = std::max(height, i.size().height);
  }
  consoleLog("size : {%g, %g}", width, height);
  if (width <= 0 || height <= 0) return {};
  QImage out = blank(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
  QPainter p(&out);
  double x = 0;
  for (const ui::Image& i : images) {
    if (!i) continue;
    const QImage raw = getCGImageRefFromNSImage(i);
    const ui::Size s = i.size();
    if (!raw.isNull()) p.drawImage(QRectF(x, height - s.height, s.width, s.height), raw);
    x += s.width;
  }
  p.end();
  return ui::Image::fromQImage(out);
}

QImage TFImage::getCGImageRefFromNSImage(const ui::Image& image) {
  if (!image) return {};
  return image.toQImage();
}

ui::Image TFImage::getNSImageWithCGImageRef(const QImage& image) {
  if (image.isNull()) return {};
  return ui::Image::fromQImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

QImage TFImage::getCIImageWithNSImage(const ui::Image& image) {
  if (!image) return {};
  return image.toQImage().mirrored(false, true);
}

TFImage TFImage::imageWithNSView(ui::View& view) {
  const QImage img = viewImage(view, false);
  if (img.isNull()) return {};
  const std::vector<uint8_t> png = encode(img, "PNG");
  return TFImage(ui::Image::imageWithData(png));
}

ui::Image TFImage::stretchableImageWithSize(ui::Size size, ui::EdgeInsets in) const {
  if (!*this || !(size.width > 0 && size.height > 0)) return {};
  const QImage src = toQImage();
  const double sw = this->size().width, sh = this->size().height;
  const double kx = sw > 0 ? src.width() / sw : 1, ky = sh > 0 ? src.height() / sh : 1;
  // The nine parts of (0, 0, W, H), y up, in order.
  auto parts = [&](double W, double H) {
    const double t = in.top, l = in.left, b = in.bottom, r = in.right;
    return std::vector<ui::Rect>{
        {0, H - t, l, t},     {l, H - t, W - l - r, t},     {W - r, H - t, r, t},
        {0, b, l, H - t - b}, {l, b, W - l - r, H - t - b}, {W - r, b, r, H - t - b},
        {0, 0, l, b},         {l, 0, W - l - r, b},         {W - r, 0, r, b}};
  };
  const std::vector<ui::Rect> from = parts(sw, sh), to = parts(size.width, size.height);
  QImage out = blank(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (size_t i = 0; i < from.size(); ++i) {
    const ui::Rect& f = from[i];
    const ui::Rect& t = to[i];
    if (f.size.width <= 0 || f.size.height <= 0 || t.size.width <= 0 || t.size.height <= 0) continue;
    p.drawImage(QRectF(t.origin.x, size.height - t.maxY(), t.size.width, t.size.height), src,
                QRectF(f.origin.x * kx, (sh - f.maxY()) * ky, f.size.width * kx, f.size.height * ky));
  }
  p.end();
  return ui::Image::fromQImage(out);
}

ui::Image TFImage::stretchableImageWithLeftCapWidth(float left, float middle, float right) const {
  if (!*this) return {};
  const float H = static_cast<float>(size().height);
  const double W = size().width;
  const double total = static_cast<double>(left) + middle + right;
  QImage out = blank(static_cast<int>(std::lround(total)), static_cast<int>(std::lround(H)));
  if (total <= 0 || H <= 0) return ui::Image::fromQImage(out);
  const QImage src = toQImage();
  const double kx = W > 0 ? src.width() / W : 1, ky = H > 0 ? src.height() / H : 1;
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  struct Piece { double fromX, fromW, toX, toW; };
  const Piece pieces[] = {{0, left, 0, left}, {left, W - right - left, left, middle}, {W - right, right, left + middle, right}};
  for (const Piece& k : pieces) {
    if (k.fromW <= 0 || k.toW <= 0) continue;
    p.drawImage(QRectF(k.toX, 0, k.toW, H), src, QRectF(k.fromX * kx, 0, k.fromW * kx, H * ky));
  }
  p.end();
  return ui::Image::fromQImage(out);
}
