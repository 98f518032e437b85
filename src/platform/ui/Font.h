#pragma once
// Fonts by size in points (1 point = 1 device-independent pixel, as the design's layouts assume).
#include <string>

#include "Geometry.h"

class QFont;

namespace ui {

enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

class Font {
 public:
  Font() = default;

  static Font systemFontOfSize(double size, FontWeight weight = FontWeight::Regular);
  static Font boldSystemFontOfSize(double size) { return systemFontOfSize(size, FontWeight::Bold); }
  // A font by family name. The platform's own system font names (".AppleSystemUIFont", ".AppleSystemUIFontThin",
  // ".SFNSText" ...) and names this machine lacks fall back to the system font; "...Thin", "...Light",
  // "...Bold" suffixes keep their weight.
  static Font fontWithName(const std::string& name, double size);
  static double systemFontSize() { return 13; }

  const std::string& familyName() const { return family_; }
  double pointSize() const { return size_; }
  FontWeight weight() const { return weight_; }
  bool isSystemFont() const { return system_; }

  // One line's height (ascender + descender + leading) and the ascender.
  double lineHeight() const;
  double ascender() const;
  double descender() const;
  // The size a text takes on one line (width of its advance, height of one line).
  Size sizeOfString(const std::string& text) const;
  // The bounding size of a text laid out within a width (wrapping at word boundaries when it is finite).
  Size boundingSizeOfString(const std::string& text, double maxWidth) const;

  // This font with one aspect changed.
  Font withFamily(const std::string& family) const;
  Font withWeight(FontWeight weight) const;
  Font withSize(double size) const;

  QFont toQFont() const;

  friend bool operator==(const Font& a, const Font& b) {
    return a.family_ == b.family_ && a.size_ == b.size_ && a.weight_ == b.weight_;
  }

 private:
  std::string family_;
  double size_ = 13;
  FontWeight weight_ = FontWeight::Regular;
  bool system_ = true;
};

}  // namespace ui
