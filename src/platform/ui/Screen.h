#pragma once
// Screens, with frames in global screen coordinates: the origin at the bottom left of the main screen, y up.
// The main screen is the display's primary one; screens() lists it first.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Geometry.h"

class QScreen;
class QRect;
class QPoint;
class QPointF;

namespace ui {

class Screen {
 public:
  Screen() = default;  // no screen

  static std::vector<Screen> screens();
  static std::optional<Screen> mainScreen();
  static Screen fromQScreen(const QScreen* s);

  explicit operator bool() const { return !name_.empty(); }
  Rect frame() const;
  Rect visibleFrame() const;
  // Device pixels per point.
  double backingScaleFactor() const;
  // The screen in device pixels of the X root (origin at its top left, y down): Qt keeps a screen's top-left
  // corner in device pixels and divides its size by the scale.
  Rect pixelGeometry() const;
  // The screen that covers exactly these device pixels of the X root, if one does.
  static std::optional<Screen> screenWithPixelGeometry(const Rect& root);
  std::string localizedName() const;
  // "NSScreenNumber": a number that stays the same for this screen while it is attached (its place in the
  // display's list of outputs, counted from 1).
  uint32_t screenNumber() const;
  std::map<std::string, double> deviceDescription() const;

  QScreen* qscreen() const;
  friend bool operator==(const Screen& a, const Screen& b) { return a.name_ == b.name_; }

  // Conversions between Qt's global coordinates (top left of the virtual desktop, y down) and the design's.
  static Rect rectFromQt(const QRect& r);
  static Rect rectFromQt(double x, double y, double w, double h);
  static QRect rectToQt(const Rect& r);
  static Point pointFromQt(const QPointF& p);
  static QPoint pointToQt(Point p);
  // Device pixels of the X root (origin at its top left, y down) <-> global screen coordinates in points,
  // through the screen that holds the rectangle's top-left corner (the main screen when none does).
  static Rect rectFromRootPixels(const Rect& root);
  static Rect rectToRootPixels(const Rect& screenRect);

 private:
  explicit Screen(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

}  // namespace ui
