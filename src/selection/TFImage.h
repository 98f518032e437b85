#pragma once
// Image utilities of the selection overlays, on the platform's image class.
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

class TFImage : public ui::Image {
 public:
  // A new image of the size with the whole image drawn into it, pixel for pixel when enlarged (no
  // smoothing). No image for no image or an empty size.
  static ui::Image resizeImage(const ui::Image& image, ui::Size size);
};
