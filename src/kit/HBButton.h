#pragma once
// The annotation palette's tool button: an image swap and an explanation label above the button while the
// mouse is inside. It handles entering and leaving itself: QVButton's hover fills and callbacks never act on it.
#include <memory>
#include <string>

#include "kit/PWLabel.h"
#include "kit/QVButton.h"

class HBButton;

class HBButtonDelegate {
 public:
  virtual ~HBButtonDelegate() = default;
  virtual void buttonMouseEnter(HBButton&) {}
  virtual void buttonMouseExited(HBButton&) {}
};

class HBButton : public QVButton {
 public:
  explicit HBButton(const ui::Rect& frame);
  explicit HBButton(const ui::Coder& coder);
  ~HBButton() override;

  std::shared_ptr<ui::TrackingArea> trackingArea;
  std::string explainString;
  ui::Image selectedImage;
  ui::Image defaultImage;
  bool mouseIn = false;
  HBButtonDelegate* mDelegate = nullptr;

  // The explanation label, made on first use. While shown it lies in the button's superview.
  PWLabel* warningLabel();
  bool customEnabel() const { return customEnabel_; }
  void setCustomEnabel(bool enabled);

  void updateImage();
  void changeImage(const std::string& imageName, const std::string& moveImageName);
  void warningLabelHiddenOrShow(HBButton* button, const std::string& text, bool isHidden);
  static ui::Size measureSinglelineStringSize(const std::string& text, long fontSize);

  void updateTrackingAreas() override;
  void mouseEntered(const ui::Event& e) override;
  void mouseExited(const ui::Event& e) override;
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;

 private:
  void setUp();
  std::unique_ptr<PWLabel> labelStore_;  // the label while it is in no superview
  ui::Weak<PWLabel> label_;
  bool customEnabel_ = false;
};
