#include "selection/TFImage.h"

#include <QImage>
#include <QPainter>
#include <cmath>

ui::Image TFImage::resizeImage(const ui::Image& image, ui::Size size) {
  const int w = static_cast<int>(std::lround(size.width)), h = static_cast<int>(std::lround(size.height));
  if (!image || w <= 0 || h <= 0) return {};
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  image.drawInQtRect(p, QRectF(0, 0, w, h));
  p.end();
  return ui::Image::fromQImage(out);
}
