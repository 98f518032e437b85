#pragma once
// Colours: red, green, blue and alpha in 0..1. All the platform's colour spaces (device, calibrated, sRGB) map to
// the one RGB space here. A colour may also be a pattern of an image.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QColor;

namespace ui {

class Image;

class Color {
 public:
  constexpr Color() = default;
  constexpr Color(double r, double g, double b, double a = 1.0) : r_(r), g_(g), b_(b), a_(a) {}

  static Color colorWithRed(double r, double g, double b, double a = 1.0) { return Color(r, g, b, a); }
  static Color colorWithDeviceRed(double r, double g, double b, double a = 1.0) { return Color(r, g, b, a); }
  static Color colorWithCalibratedRed(double r, double g, double b, double a = 1.0) { return Color(r, g, b, a); }
  static Color colorWithSRGBRed(double r, double g, double b, double a = 1.0) { return Color(r, g, b, a); }
  static Color colorWithWhite(double w, double a = 1.0) { return Color(w, w, w, a); }
  static Color colorWithCalibratedWhite(double w, double a = 1.0) { return Color(w, w, w, a); }
  // Components out of 255, the way the windows give their palettes.
  static Color rgb255(int r, int g, int b, double a = 1.0) { return Color(r / 255.0, g / 255.0, b / 255.0, a); }
  static Color colorWithPatternImage(const Image& image);

  static Color blackColor() { return Color(0, 0, 0); }
  static Color whiteColor() { return Color(1, 1, 1); }
  static Color clearColor() { return Color(0, 0, 0, 0); }
  static Color redColor() { return Color(1, 0, 0); }
  static Color greenColor() { return Color(0, 1, 0); }
  static Color blueColor() { return Color(0, 0, 1); }
  static Color cyanColor() { return Color(0, 1, 1); }
  static Color yellowColor() { return Color(1, 1, 0); }
  static Color magentaColor() { return Color(1, 0, 1); }
  static Color orangeColor() { return Color(1, 0.5, 0); }
  static Color grayColor() { return Color(0.5, 0.5, 0.5); }
  static Color darkGrayColor() { return Color(1.0 / 3, 1.0 / 3, 1.0 / 3); }
  static Color lightGrayColor() { return Color(2.0 / 3, 2.0 / 3, 2.0 / 3); }
  static Color controlTextColor() { return Color(0, 0, 0, 0.85); }
  static Color disabledControlTextColor() { return Color(0, 0, 0, 0.25); }
  static Color controlColor() { return Color(1, 1, 1); }
  static Color windowBackgroundColor() { return Color(0.93, 0.93, 0.93); }
  static Color textBackgroundColor() { return Color(1, 1, 1); }
  static Color selectedTextBackgroundColor() { return Color(0.70, 0.84, 1.0); }
  static Color keyboardFocusIndicatorColor() { return Color(0.23, 0.51, 0.96, 0.5); }

  double redComponent() const { return r_; }
  double greenComponent() const { return g_; }
  double blueComponent() const { return b_; }
  double alphaComponent() const { return a_; }
  Color colorWithAlphaComponent(double a) const {
    Color c = *this;
    c.a_ = a;
    return c;
  }
  // The pattern image of a pattern colour, else none.
  const std::shared_ptr<const Image>& patternImage() const { return pattern_; }

  QColor toQColor() const;
  static Color fromQColor(const QColor& c);

  friend bool operator==(const Color& a, const Color& b) {
    return a.r_ == b.r_ && a.g_ == b.g_ && a.b_ == b.b_ && a.a_ == b.a_ && a.pattern_ == b.pattern_;
  }

 private:
  double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
  std::shared_ptr<const Image> pattern_;
};

// A colour property that may be unset ("none" in the design).
using OptionalColor = std::optional<Color>;

}  // namespace ui
