#pragma once
// Numbers in text fields: what may be typed, and how a value is shown.
#include <optional>
#include <string>

namespace ui {

// Numbers in a text field: what may be typed, and how a value is shown.
class NumberFormatter {
 public:
  std::optional<double> minimum;
  std::optional<double> maximum;
  bool allowsFloats = true;
  int minimumFractionDigits = 0;
  int maximumFractionDigits = 3;
  int minimumIntegerDigits = 1;

  std::string stringFromNumber(double v) const;
  std::optional<double> numberFromString(const std::string& s) const;
  // Whether a text being typed can still become a number within the limits.
  bool isPartialStringValid(const std::string& s) const;
};

}  // namespace ui
