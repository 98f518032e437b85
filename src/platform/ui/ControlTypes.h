#pragma once
// Values the controls share, with the design's numbers.
namespace ui {

// Button and cell states.
constexpr int ControlStateValueMixed = -1;
constexpr int ControlStateValueOff = 0;
constexpr int ControlStateValueOn = 1;

enum class ButtonType {
  MomentaryLight = 0,
  PushOnPushOff = 1,
  Toggle = 2,
  Switch = 3,  // check box
  Radio = 4,
  MomentaryChange = 5,
  OnOff = 6,
  MomentaryPushIn = 7,
};

enum class BezelStyle { Rounded = 1, RegularSquare = 2, SmallSquare = 10, TexturedRounded = 11, Recessed = 13,
                        Inline = 15 };

enum class CellImagePosition { NoImage = 0, ImageOnly = 1, ImageLeft = 2, ImageRight = 3, ImageBelow = 4,
                               ImageAbove = 5, ImageOverlaps = 6, ImageLeading = 7, ImageTrailing = 8 };

enum class ImageScaling { ProportionallyDown = 0, AxesIndependently = 1, None = 2, ProportionallyUpOrDown = 3 };

// What a press changes in a cell's look (bits).
namespace CellMask {
constexpr int NoCell = 0;
constexpr int ContentsCell = 1;
constexpr int PushInCell = 2;
constexpr int ChangeGrayCell = 4;
constexpr int ChangeBackgroundCell = 8;
}  // namespace CellMask

}  // namespace ui
