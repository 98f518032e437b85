#pragma once
// Pixel access shared by the compositor tests; the console-line collector they use.
#include <QImage>

#include <cstdint>
#include <cstdlib>

#include "support/LogLines.h"

namespace comptest {

struct Bgra {
  int b = 0, g = 0, r = 0, a = 0;
};

// Raw premultiplied bytes of the pixel in QImage rows (top-left origin).
inline Bgra at(const QImage& img, int x, int y) {
  const uint8_t* p = img.constScanLine(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}
// The pixel covering [x, x+1) x [y, y+1) in the frame's drawing coordinates (lower-left origin, y up).
inline Bgra atBL(const QImage& img, int x, int y) { return at(img, x, img.height() - 1 - y); }

inline bool near(const Bgra& p, int r, int g, int b, int tol = 2) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

inline QImage solidFrame(int w, int h, QRgb colour) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(colour);
  return img;
}

}  // namespace comptest
