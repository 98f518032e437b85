#pragma once
// Images: a shared handle (copies refer to the same image, as the platform's image objects do). Named images
// come from the compiled-in resources ":/images/<name>.svg" or ".png"; SVG images stay vectors and draw sharp
// at any size. Sizes are in points.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Geometry.h"

class QImage;
class QPainter;
class QRectF;

namespace ui {

class Image {
 public:
  Image() = default;  // no image

  // A resource image by name, cached: the same name gives the same image. No image when there is none.
  static Image imageNamed(const std::string& name);
  static Image imageWithContentsOfFile(const std::string& path);
  static Image imageWithData(const std::vector<uint8_t>& bytes);
  // 32-bit BGRA pixels (premultiplied alpha), one row every `bytesPerRow` bytes; the size in points is the size
  // in pixels divided by `scale`.
  static Image imageWithBGRA(const uint8_t* pixels, int pixelsWide, int pixelsHigh, int bytesPerRow,
                             double scale = 1.0);
  static Image fromQImage(const QImage& image, double scale = 1.0);

  explicit operator bool() const { return d_ != nullptr; }
  bool isNull() const { return d_ == nullptr; }
  bool isSameImage(const Image& other) const { return d_ == other.d_; }

  // The name it was loaded by ("" for others).
  const std::string& name() const;
  Size size() const;
  void setSize(Size size);  // changes the drawing size of this image (and of its copies)
  int pixelsWide() const;
  int pixelsHigh() const;
  bool isVector() const;

  // Pixels at `scale` pixels per point (vectors rendered), ARGB32 premultiplied.
  QImage toQImage(double scale = 1.0) const;
  // PNG bytes of the image at its pixel size; empty when the image cannot be encoded.
  std::vector<uint8_t> pngData() const;

  // Draws into `target` (device coordinates of the painter) with `alpha`.
  void drawInQtRect(QPainter& painter, const QRectF& target, double alpha = 1.0) const;

  friend bool operator==(const Image& a, const Image& b) { return a.d_ == b.d_; }

 private:
  struct Impl;
  std::shared_ptr<Impl> d_;
};

}  // namespace ui
