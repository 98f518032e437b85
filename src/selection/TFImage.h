#pragma once
// Image utilities of the selection overlays on the platform's image class: capturing a view, saving and
// compressing, aspect-fill resizing, joining side by side, converting between image kinds, stretching by caps.
// Main thread (they draw). Empty data and no image stand for the nil results.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

class QImage;

namespace ui {
class View;
}

class TFImage : public ui::Image {
 public:
  TFImage() = default;
  explicit TFImage(const ui::Image& image) : ui::Image(image) {}

  // A new image of the size with the whole image drawn into it, pixel for pixel when enlarged (no
  // smoothing). No image for no image or an empty size.
  static ui::Image resizeImage(const ui::Image& image, ui::Size size);

  // The view's visible part as drawn now.
  static ui::Image imageFromView(ui::View& view);
  // JPEG at 0.85 for a ".jpg" or ".jpeg" path (any case), PNG otherwise; written atomically.
  static bool saveImage(const ui::Image& image, const std::string& fileName);
  // JPEG data at the compression factor, held to (0, 1].
  static std::vector<uint8_t> compressedImageDataWithImg(const ui::Image& image, double rate);
  // Scaled to fill the size, the overflow cropped equally on both sides; none for an empty source or size.
  static ui::Image resizeImage1(const ui::Image& image, ui::Size size);
  // Scaled to cover the size, centred on it; an image of the target size. None for an empty source or size.
  static ui::Image resizeImage2(const ui::Image& image, ui::Size size);
  // The image data re-encoded as JPEG aiming at aim x 1000 bytes (factor aim x 1000 / length, held to
  // (0, 1]); none for empty or undecodable data.
  static std::vector<uint8_t> compressImgData(const std::vector<uint8_t>& data, int64_t aimKB);
  // The images side by side from the left on a common bottom edge; missing images take no room.
  static ui::Image jointedImageWithImages(const std::vector<ui::Image>& images);
  // The raw pixels (a null QImage for none) and back.
  static QImage getCGImageRefFromNSImage(const ui::Image& image);
  static ui::Image getNSImageWithCGImageRef(const QImage& image);
  // The pixels flipped vertically about the image's own height: (x, y) -> (x, height - y).
  static QImage getCIImageWithNSImage(const ui::Image& image);
  // The view's contents as a PNG-backed image.
  static TFImage imageWithNSView(ui::View& view);

  // Nine-part stretch to the size: corners kept, edges stretched along them, the centre both ways.
  ui::Image stretchableImageWithSize(ui::Size size, ui::EdgeInsets insets) const;
  // Three-part horizontal stretch: caps of L and R kept, the middle (W - L - R) stretched to M.
  ui::Image stretchableImageWithLeftCapWidth(float left, float middle, float right) const;
};
