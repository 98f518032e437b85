#pragma once
// Pixel access and log capture shared by the compositor tests.
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"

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

// Collects the console lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    foundation::setLogObserver([this](const std::string& line) {
      std::lock_guard<std::mutex> l(m_);
      lines_.push_back(line);
    });
  }
  ~LogCapture() { foundation::setLogObserver(nullptr); }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> l(m_);
    return lines_;
  }
  size_t count(const std::string& prefix) {
    size_t n = 0;
    for (const auto& s : lines())
      if (s.rfind(prefix, 0) == 0) ++n;
    return n;
  }

 private:
  std::mutex m_;
  std::vector<std::string> lines_;
};

}  // namespace comptest
