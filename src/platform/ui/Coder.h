#pragma once
// What a window layout says of a control. The windows are laid out in code; a control made from a Coder is one
// "decoded from the layout", which some controls treat differently from one made with a frame alone.
#include <optional>
#include <string>

#include "AttributedString.h"
#include "Color.h"
#include "ControlTypes.h"
#include "Font.h"
#include "Geometry.h"
#include "Image.h"

namespace ui {

struct Coder {
  Rect frame;
  long tag = 0;
  bool hidden = false;
  std::string toolTip;
  // Controls
  bool enabled = true;
  std::optional<std::string> title;
  Image image;
  Image alternateImage;
  std::optional<Font> font;
  std::optional<int> state;
  std::optional<ButtonType> buttonType;
  std::optional<BezelStyle> bezelStyle;
  std::optional<bool> bordered;
  std::optional<CellImagePosition> imagePosition;
  // Text fields
  std::optional<std::string> stringValue;
  std::optional<Color> textColor;
  std::optional<Color> backgroundColor;
  std::optional<TextAlignment> alignment;
  std::optional<bool> editable;
  std::optional<bool> selectable;
  std::optional<bool> drawsBackground;
  std::optional<bool> bezeled;

  Coder() = default;
  explicit Coder(const Rect& f) : frame(f) {}
};

}  // namespace ui
