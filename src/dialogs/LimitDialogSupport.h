#pragma once
// What the auto-split, auto-stop and recording-duration dialogs share: the rules of their number fields, the
// controls they are built from and the colours of their enabled and disabled texts.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/QVButton.h"
#include "kit/SmallWidgets.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"

namespace dialogs {

// The largest limit a field takes: the encoder's split values are 32-bit.
constexpr int64_t kMaxLimit = 2147483647;

// YES when every character is a decimal digit; the empty text counts as digits.
bool isNum(const std::string& text);
// The digits of a text in their order ("12a3" gives "123"), "0" when there is none.
std::string digitsOf(const std::string& text);
// A limit of an armed rule: digits only, at least 1 and at most kMaxLimit; none for an empty, zero, negative,
// non-numeric or overlong entry.
std::optional<int64_t> limitValue(const std::string& text);
// The value of digits clamped to `max` (an overlong string of digits gives `max`); none unless all digits and
// not empty.
std::optional<int64_t> clampedDigits(const std::string& text, int64_t max);

// The alert that refuses a limit the rule cannot take; the field gets the focus back.
void refuseLimit(ui::TextField& field);

inline ui::Color enabledText() { return ui::Color::rgb255(232, 232, 232); }
inline ui::Color disabledText() { return ui::Color::rgb255(93, 92, 97); }

// A check box ("rd_Checked_Normal" / "rd_NoChecked_Normal") or a radio ("radio_Checked_Normal" /
// "radio_NoChecked_Normal") drawn with its image left of its title; a click toggles its state (the dialogs
// give radios their radio behaviour themselves).
std::unique_ptr<ui::Button> choiceButton(const ui::Rect& frame, long tag, bool radio = true);
// The image of a choice button for its state.
void showChoiceState(ui::Button& b);
// A number field: translucent black, bordered (49, 60, 72), rounded, disabled until its rule is chosen.
std::unique_ptr<RDTextField> numberField(const ui::Rect& frame, long tag);
// A label of the dialogs' texts.
std::unique_ptr<ui::TextField> dialogLabel(const ui::Rect& frame, long tag, double fontSize = 13);
// The OK (tag 10, "btnCommon_*" images) or Cancel (tag 20, "btnCancel_*") button with its hover images.
std::unique_ptr<QVButton> commandButton(const ui::Rect& frame, long tag, const std::string& imageBase);

}  // namespace dialogs
