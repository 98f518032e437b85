#pragma once
// Geometry helpers of the region overlays. The window list gives bounds in window-server space (origin at the
// top left of the primary display, y down); windows, screens and the pointer use screen space (origin at the
// bottom left of the primary display, y up).
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/windowserver/WindowServer.h"

class SnipUtil {
 public:
  // The height that window-server rectangles are mirrored against: that of the base screen, the last screen
  // whose origin truncates to (0, 0), else the main screen's.
  static double baseScreenHeight(const std::vector<ui::Rect>& screenFrames, const ui::Rect& mainScreenFrame);
  static double baseScreenHeight();

  // (x, y, w, h) in window-server space -> (x, H - h - y, w, h) in screen space.
  static ui::Rect cgWindowRectToScreenRect(const ui::Rect& r, double baseHeight);
  static ui::Rect cgWindowRectToScreenRect(const ui::Rect& r) { return cgWindowRectToScreenRect(r, baseScreenHeight()); }

  // Window-server space is in device pixels, screen space in points: a window-list rectangle as the overlays'
  // points, and back (at a scale of 1 the first is cgWindowRectToScreenRect against the main screen).
  static ui::Rect screenRectFromWindowServerPixels(const windowserver::Rect& r);
  static windowserver::Rect windowServerPixelsFromScreenRect(const ui::Rect& r);
  // Device pixels per point where the window-server rectangle lies.
  static double scaleOfWindowServerRect(const windowserver::Rect& r);

  // The minimum edges belong to the rectangle, the maximum edges do not.
  static bool isPoint(ui::Point p, const ui::Rect& r);
  // The squared distance.
  static double pointDistance(ui::Point a, ui::Point b);
  // Negative width or height made positive, the origin moved so that the same area is covered.
  static ui::Rect uniformRect(const ui::Rect& r);
  static ui::Rect rectToZero(const ui::Rect& r) { return ui::Rect(0, 0, r.size.width, r.size.height); }

  // All on-screen windows inside a frame of screen space (the zero rectangle for none), one pixel per device
  // pixel; no image when the window server cannot be read.
  static ui::Image screenShot(const ui::Rect& frame);
};
