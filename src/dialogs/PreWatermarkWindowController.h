#pragma once
// The watermark placement dialog, run modally: the watermark image in a movable, resizable rectangle over a
// picture that stands for the recorded screen. OK stores the rectangle's centre as fractions of the preview
// and its width relative to the image's ("Watermark_center_x", "Watermark_center_y", "Watermark_scale").
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"

class QVButton;
class QVClipView;

namespace ui {
class ImageView;
class TextField;
}  // namespace ui

namespace dialogs {

class PreWatermarkWindowController : public ui::WindowController, public ui::WindowDelegate {
 public:
  // The preview area's size; the compositor's reference width is this width.
  static constexpr double kPreviewWidth = 594, kPreviewHeight = 334;
  // The widest the watermark starts, and the width its scale is relative to.
  static constexpr double kMaxBaseWidth = 560;

  PreWatermarkWindowController();
  ~PreWatermarkWindowController() override;

  std::string windowNibName() const override { return "PreWatermarkWindowController"; }
  void loadWindow() override;
  void windowDidLoad() override;

  void okBtnAction();
  void cancelAction();
  bool windowShouldClose(ui::Window& window) override;
  void ChangeLoanguage();

  // The width the scale is relative to: the image's, at most 560; 0 without an image.
  double baseWidth() const;

  ui::ImageView* imageView = nullptr;
  QVButton* okBtn = nullptr;
  QVButton* cancelBtn = nullptr;
  QVClipView* clipView = nullptr;

 private:
  void endModal();
  ui::TextField* titlelabel_ = nullptr;
  foundation::ObserverToken languageObserver_;
};

}  // namespace dialogs
