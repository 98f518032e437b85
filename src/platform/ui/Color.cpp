#include "Color.h"

#include <QColor>
#include <algorithm>

#include "Image.h"

namespace ui {

Color Color::colorWithPatternImage(const Image& image) {
  Color c(0, 0, 0, 1);
  c.pattern_ = std::make_shared<const Image>(image);
  return c;
}

QColor Color::toQColor() const {
  auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
  return QColor::fromRgbF(static_cast<float>(clamp(r_)), static_cast<float>(clamp(g_)),
                          static_cast<float>(clamp(b_)), static_cast<float>(clamp(a_)));
}

Color Color::fromQColor(const QColor& c) {
  QColor rgb = c.toRgb();
  return Color(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

}  // namespace ui
