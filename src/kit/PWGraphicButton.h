#pragma once
// A control with an image and a title laid out side by side, and a look per state: 0 normal, 1 hover,
// 2 highlight (pressed), 3 selected. State 3 is left only by setButtonState. Its coordinates are flipped.
#include <cstdint>
#include <memory>
#include <string>

#include "kit/PWLabel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"

class PWGraphicButton : public ui::Control {
 public:
  explicit PWGraphicButton(const ui::Rect& frame);
  explicit PWGraphicButton(const ui::Coder& coder);
  ~PWGraphicButton() override;

  bool mouseDownFlag() const { return mouseDown_; }
  void setMouseDown(bool down);
  ui::ImageView* imageView();
  PWLabel* titleLabel();
  int64_t viewTag = 0;
  bool viewEnable() const { return viewEnable_; }
  void setViewEnable(bool e);
  bool canTransmitEvents = false;
  const ui::EdgeInsets& edgeInset() const { return edgeInset_; }
  void setEdgeInset(ui::EdgeInsets i);
  int64_t graphicAlignment() const { return graphicAlignment_; }
  void setGraphicAlignment(int64_t a);
  uint64_t imageAlignment() const { return imageAlignment_; }
  void setImageAlignment(uint64_t a);
  double graphicInterval() const { return graphicInterval_; }
  void setGraphicInterval(double g);
  uint64_t buttonState() const { return buttonState_; }
  void setButtonState(uint64_t state);
  const std::string& titleString() const { return titleString_; }
  void setTitleString(const std::string& t);
  double titleFontSize() const { return titleFontSize_; }
  void setTitleFontSize(double s);

  // Title colours, images, backgrounds, corner radii and border widths and colours per state. Normal values
  // apply at once, selected ones at once in state 3, hover and highlight ones are stored.
  void setNormalColor(ui::OptionalColor c);
  void setHoverColor(ui::OptionalColor c) { hoverColor_ = std::move(c); }
  void setHighlightColor(ui::OptionalColor c) { highlightColor_ = std::move(c); }
  void setSelectedColor(ui::OptionalColor c);
  void setNormalImage(const ui::Image& i);
  void setHoverImage(const ui::Image& i) { hoverImage_ = i; }
  void setHighlightImage(const ui::Image& i) { highlightImage_ = i; }
  void setSelectedImage(const ui::Image& i);
  void setNormalBackgroundColor(ui::OptionalColor c);
  void setHoverBackgroundColor(ui::OptionalColor c) { hoverBackgroundColor_ = std::move(c); }
  void setHighlightBackgroundColor(ui::OptionalColor c) { highlightBackgroundColor_ = std::move(c); }
  void setSelectedBackgroundColor(ui::OptionalColor c);
  void setNormalCornerRadius(double r);
  void setHoverCornerRadius(double r) { hoverCornerRadius_ = r; }
  void setHighlightCornerRadius(double r) { highlightCornerRadius_ = r; }
  void setSelectedCornerRadius(double r);
  void setNormalBorderWidth(double w);
  void setHoverBorderWidth(double w) { hoverBorderWidth_ = w; }
  void setHighlightBorderWidth(double w) { highlightBorderWidth_ = w; }
  void setSelectedBorderWidth(double w);
  void setNormalBorderColor(ui::OptionalColor c);
  void setHoverBorderColor(ui::OptionalColor c) { hoverBorderColor_ = std::move(c); }
  void setHighlightBorderColor(ui::OptionalColor c) { highlightBorderColor_ = std::move(c); }
  void setSelectedBorderColor(ui::OptionalColor c);
  const ui::OptionalColor& normalColor() const { return normalColor_; }
  const ui::Image& normalImage() const { return normalImage_; }

  // Lays out the image and the title, then re-applies the state.
  void setTitleString(const std::string& title, const ui::Image& image);
  void ChangeLoanguage();

  bool isFlipped() const override { return true; }
  void setFrame(const ui::Rect& frame) override;
  void layout() override;
  void viewWillMoveToSuperview(ui::View* newSuperview) override;
  void updateTrackingAreas() override;
  void mouseEntered(const ui::Event& e) override;
  void mouseExited(const ui::Event& e) override;
  void mouseDown(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override;

 private:
  void initView();
  void applyState();
  bool ready_ = false;
  bool mouseDown_ = false;
  ui::ImageView* imageView_ = nullptr;
  PWLabel* titleLabel_ = nullptr;
  bool viewEnable_ = true;
  ui::EdgeInsets edgeInset_;
  int64_t graphicAlignment_ = 2;
  uint64_t imageAlignment_ = 0;
  double graphicInterval_ = 4;
  uint64_t buttonState_ = 0;
  std::string titleString_;
  double titleFontSize_ = 14;
  ui::OptionalColor normalColor_ = ui::Color::whiteColor(), hoverColor_, highlightColor_, selectedColor_;
  ui::Image normalImage_, hoverImage_, highlightImage_, selectedImage_;
  ui::OptionalColor normalBackgroundColor_, hoverBackgroundColor_, highlightBackgroundColor_, selectedBackgroundColor_;
  double normalCornerRadius_ = 0, hoverCornerRadius_ = -1, highlightCornerRadius_ = -1, selectedCornerRadius_ = -1;
  double normalBorderWidth_ = 0, hoverBorderWidth_ = -1, highlightBorderWidth_ = -1, selectedBorderWidth_ = -1;
  ui::OptionalColor normalBorderColor_, hoverBorderColor_, highlightBorderColor_, selectedBorderColor_;
  std::shared_ptr<ui::TrackingArea> area_;
  foundation::ObserverToken languageObserver_;
};
