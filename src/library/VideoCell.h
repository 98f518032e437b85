#pragma once
// One row of the recordings list: name, duration, size and date over a fill that shows the selection, and its
// own click and double-click detection (two clicks on the row within 0.2 s).
#include <functional>

#include "platform/foundation/PropertyList.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class VideoCell : public ui::View {
 public:
  explicit VideoCell(const ui::Rect& frame);

  const foundation::PlistDict& fileData() const { return fileData_; }
  // Stores the entry and fills the labels.
  void setFileData(const foundation::PlistDict& entry);
  int64_t index = 0;
  bool selected() const { return selected_; }
  // Stores the flag and reports it to SelectedBlock.
  void setSelected(bool selected);
  // Stores the flag and redraws, reporting nothing (a row view shown for another row).
  void showSelected(bool selected);
  bool enabele = true;
  // Whether the entry's file is gone: the texts are dimmed and the size column says so.
  bool missing() const { return missing_; }
  void setMissing(bool missing);
  // A new row: no click to pair with a second one.
  void forgetClicks() { clickTime_ = 0; }

  ui::OptionalColor nBackGroundColor;
  ui::OptionalColor sBackGroundColor;
  ui::Image nBackGroundImage;
  ui::Image sBackGroundImage;

  ui::TextField* nameLabel = nullptr;
  ui::TextField* durationLabel = nullptr;
  ui::TextField* sizeLabel = nullptr;
  ui::TextField* dateLabel = nullptr;

  std::function<void(VideoCell&)> MouseDownBlock;
  std::function<void(VideoCell&)> MouseDoubleClickDownBlock;
  std::function<void(VideoCell&, bool)> SelectedBlock;
  std::function<void()> SelecteddefaultFormatoutputBlock;
  std::function<void()> SelectedTransitionEffectBlock;

  // The texts of a duration in seconds ("%02lu:%02lu:%02lu", hours not reduced) and of a size in bytes
  // ("%.2f M" of millions).
  static std::string durationText(double seconds);
  static std::string sizeText(double bytes);

  void mouseDown(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override;
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;
  // Rows pass the wheel on to the list.
  void scrollWheel(const ui::Event& e) override { ui::View::scrollWheel(e); }

 private:
  void applyTextColour();
  foundation::PlistDict fileData_;
  bool selected_ = false;
  bool missing_ = false;
  double clickTime_ = 0;
};
