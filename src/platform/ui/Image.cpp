#include "Image.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/foundation/Log.h"

namespace ui {

struct Image::Impl {
  std::string name;
  QImage bitmap;  // ARGB32 premultiplied
  std::shared_ptr<QSvgRenderer> svg;
  Size size;
  double scale = 1;  // bitmap pixels per point
};

namespace {

std::shared_ptr<QSvgRenderer> loadSvg(const QByteArray& bytes) {
  auto r = std::make_shared<QSvgRenderer>(bytes);
  if (!r->isValid()) return nullptr;
  return r;
}

Size svgSize(const QSvgRenderer& r) {
  QSizeF s = r.defaultSize();
  if (s.isEmpty()) s = r.viewBoxF().size();
  return Size{s.width(), s.height()};
}

}  // namespace

Image Image::imageNamed(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, Image> cache;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  Image img;
  const QString base = QStringLiteral(":/images/") + QString::fromStdString(name);
  for (const QString& ext : {QStringLiteral(".svg"), QStringLiteral(".png"), QString()}) {
    QFile f(base + ext);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) continue;
    img = imageWithData([&] {
      QByteArray b = f.readAll();
      return std::vector<uint8_t>(b.begin(), b.end());
    }());
    if (img) break;
  }
  if (img) {
    img.d_->name = name;
    cache[name] = img;
  }
  return img;
}

Image Image::imageWithContentsOfFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return Image();
  QByteArray b = f.readAll();
  return imageWithData(std::vector<uint8_t>(b.begin(), b.end()));
}

Image Image::imageWithData(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return Image();
  QByteArray b(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
  // SVG stays a vector (Qt's image readers would rasterise it at its default size).
  if (b.left(1024).contains("<svg")) {
    if (auto svg = loadSvg(b)) {
      Image img;
      img.d_ = std::make_shared<Impl>();
      img.d_->svg = svg;
      img.d_->size = svgSize(*svg);
      return img;
    }
  }
  QImage q;
  if (q.loadFromData(b) && !q.isNull()) return fromQImage(q);
  return Image();
}

Image Image::imageWithBGRA(const uint8_t* pixels, int w, int h, int bytesPerRow, double scale) {
  if (!pixels || w <= 0 || h <= 0) return Image();
  // Little-endian BGRA is Qt's ARGB32 in memory.
  QImage q(pixels, w, h, bytesPerRow, QImage::Format_ARGB32_Premultiplied);
  return fromQImage(q.copy(), scale);
}

Image Image::fromQImage(const QImage& image, double scale) {
  if (image.isNull()) return Image();
  Image img;
  img.d_ = std::make_shared<Impl>();
  img.d_->bitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  img.d_->scale = scale > 0 ? scale : 1;
  img.d_->size = Size{image.width() / img.d_->scale, image.height() / img.d_->scale};
  return img;
}

const std::string& Image::name() const {
  static const std::string none;
  return d_ ? d_->name : none;
}

Size Image::size() const { return d_ ? d_->size : Size{}; }

void Image::setSize(Size size) {
  if (d_) d_->size = size;
}

int Image::pixelsWide() const {
  if (!d_) return 0;
  return d_->svg ? static_cast<int>(std::ceil(d_->size.width)) : d_->bitmap.width();
}

int Image::pixelsHigh() const {
  if (!d_) return 0;
  return d_->svg ? static_cast<int>(std::ceil(d_->size.height)) : d_->bitmap.height();
}

bool Image::isVector() const { return d_ && d_->svg; }

QImage Image::toQImage(double scale) const {
  if (!d_) return QImage();
  const int w = std::max(1, static_cast<int>(std::lround(d_->size.width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(d_->size.height * scale)));
  if (!d_->svg && w == d_->bitmap.width() && h == d_->bitmap.height()) return d_->bitmap;
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  drawInQtRect(p, QRectF(0, 0, w, h));
  return out;
}

std::vector<uint8_t> Image::pngData() const {
  if (!d_) return {};
  QImage q = d_->svg ? toQImage(1.0) : d_->bitmap;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!q.save(&buffer, "PNG")) {
    foundation::consoleLog("image: PNG encoding failed (%dx%d)", q.width(), q.height());
    return {};
  }
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void Image::drawInQtRect(QPainter& painter, const QRectF& target, double alpha) const {
  if (!d_ || target.isEmpty()) return;
  const double old = painter.opacity();
  painter.setOpacity(old * alpha);
  if (d_->svg)
    d_->svg->render(&painter, target);
  else
    painter.drawImage(target, d_->bitmap);
  painter.setOpacity(old);
}

}  // namespace ui
