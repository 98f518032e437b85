#include "Font.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ui {
namespace {

std::string systemFamily() {
  static std::string family = [] {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    std::string fam = f.family().toStdString();
    return fam.empty() ? std::string("DejaVu Sans") : fam;
  }();
  return family;
}

QFont::Weight qtWeight(FontWeight w) {
  switch (w) {
    case FontWeight::UltraLight: return QFont::ExtraLight;
    case FontWeight::Thin: return QFont::Thin;
    case FontWeight::Light: return QFont::Light;
    case FontWeight::Regular: return QFont::Normal;
    case FontWeight::Medium: return QFont::Medium;
    case FontWeight::Semibold: return QFont::DemiBold;
    case FontWeight::Bold: return QFont::Bold;
    case FontWeight::Heavy: return QFont::ExtraBold;
    case FontWeight::Black: return QFont::Black;
  }
  return QFont::Normal;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

Font Font::systemFontOfSize(double size, FontWeight weight) {
  Font f;
  f.family_ = systemFamily();
  f.size_ = size > 0 ? size : systemFontSize();
  f.weight_ = weight;
  f.system_ = true;
  return f;
}

Font Font::fontWithName(const std::string& name, double size) {
  FontWeight weight = FontWeight::Regular;
  std::string base = name;
  for (auto [suffix, w] : {std::pair<const char*, FontWeight>{"Thin", FontWeight::Thin},
                           {"-Thin", FontWeight::Thin}, {"Light", FontWeight::Light},
                           {"-Light", FontWeight::Light}, {"Bold", FontWeight::Bold}, {"-Bold", FontWeight::Bold},
                           {"Medium", FontWeight::Medium}, {"-Medium", FontWeight::Medium}}) {
    if (endsWith(base, suffix)) {
      weight = w;
      base.resize(base.size() - std::string(suffix).size());
      break;
    }
  }
  if (!base.empty() && base[0] == '.') return systemFontOfSize(size, weight);
  const QString family = QString::fromStdString(base);
  if (!QFontDatabase::hasFamily(family)) {
    const QString full = QString::fromStdString(name);
    if (QFontDatabase::hasFamily(full)) {
      Font f = systemFontOfSize(size);
      f.family_ = name;
      f.system_ = false;
      return f;
    }
    return systemFontOfSize(size, weight);
  }
  Font f = systemFontOfSize(size, weight);
  f.family_ = base;
  f.system_ = false;
  return f;
}

Font Font::withFamily(const std::string& family) const {
  Font f = *this;
  f.system_ = family.empty() || family == systemFamily();
  f.family_ = f.system_ ? systemFamily() : family;
  return f;
}

Font Font::withWeight(FontWeight weight) const {
  Font f = *this;
  f.weight_ = weight;
  return f;
}

Font Font::withSize(double size) const {
  Font f = *this;
  if (size > 0) f.size_ = size;
  return f;
}

QFont Font::toQFont() const {
  QFont f(QString::fromStdString(family_.empty() ? systemFamily() : family_));
  // A design point is a device-independent pixel.
  const double px = size_ > 0 ? size_ : systemFontSize();
  if (std::fabs(px - std::round(px)) < 1e-6) {
    f.setPixelSize(static_cast<int>(std::round(px)));
  } else {
    double dpi = 96;
    if (QGuiApplication::primaryScreen()) dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    f.setPointSizeF(px * 72.0 / dpi);
  }
  f.setWeight(qtWeight(weight_));
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

double Font::lineHeight() const { return QFontMetricsF(toQFont()).lineSpacing(); }
double Font::ascender() const { return QFontMetricsF(toQFont()).ascent(); }
double Font::descender() const { return -QFontMetricsF(toQFont()).descent(); }

Size Font::sizeOfString(const std::string& text) const {
  if (text.empty()) return Size{0, 0};
  QFontMetricsF m(toQFont());
  return Size{m.horizontalAdvance(QString::fromStdString(text)), m.lineSpacing()};
}

Size Font::boundingSizeOfString(const std::string& text, double maxWidth) const {
  if (text.empty()) return Size{0, 0};
  QFontMetricsF m(toQFont());
  const QString s = QString::fromStdString(text);
  if (!(maxWidth < DBL_MAX / 2) || maxWidth > 1e7) {
    double w = 0;
    int lines = 0;
    for (const QString& line : s.split('\n')) {
      w = std::max(w, m.horizontalAdvance(line));
      ++lines;
    }
    return Size{w, lines * m.lineSpacing()};
  }
  QRectF r = m.boundingRect(QRectF(0, 0, maxWidth, 1e7), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, s);
  return Size{r.width(), r.height()};
}

}  // namespace ui
