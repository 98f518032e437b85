#pragma once
// A text with one set of attributes over its whole length: what titles and labels of the windows use.
#include <optional>
#include <string>

#include "Color.h"
#include "Font.h"

namespace ui {

enum class TextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

struct Shadow {
  Color color = Color(0, 0, 0, 1.0 / 3);
  Size offset{0, -1};
  double blurRadius = 1;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct TextAttributes {
  std::optional<Font> font;
  std::optional<Color> foregroundColor;
  std::optional<Color> backgroundColor;
  std::optional<TextAlignment> alignment;
  std::optional<Shadow> shadow;
  bool underline = false;
  friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

struct AttributedString {
  std::string string;
  TextAttributes attributes;

  AttributedString() = default;
  AttributedString(std::string s) : string(std::move(s)) {}
  AttributedString(std::string s, TextAttributes a) : string(std::move(s)), attributes(std::move(a)) {}
  size_t length() const { return string.size(); }
  bool empty() const { return string.empty(); }
  friend bool operator==(const AttributedString&, const AttributedString&) = default;
};

}  // namespace ui
