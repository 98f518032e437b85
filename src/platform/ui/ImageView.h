#pragma once
// An image view: draws its image in its bounds, scaled as its scaling says and centred.
#include "ControlTypes.h"
#include "Image.h"
#include "View.h"

namespace ui {

enum class ImageFrameStyle { None = 0, Photo = 1, GrayBezel = 2, Groove = 3, Button = 4 };

class ImageView : public View {
 public:
  explicit ImageView(const Rect& frame = Rect());
  explicit ImageView(const Coder& coder);

  const Image& image() const { return image_; }
  void setImage(const Image& image);
  ImageScaling imageScaling() const { return scaling_; }
  void setImageScaling(ImageScaling s);
  ImageFrameStyle imageFrameStyle() const { return frameStyle_; }
  void setImageFrameStyle(ImageFrameStyle s);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);

  // Where the image is drawn within the bounds.
  Rect imageRect() const;
  void drawRect(const Rect& dirtyRect, GraphicsContext& ctx) override;

 private:
  Image image_;
  ImageScaling scaling_ = ImageScaling::ProportionallyDown;
  ImageFrameStyle frameStyle_ = ImageFrameStyle::None;
  bool enabled_ = true;
};

}  // namespace ui
