#include "dialogs/PreWatermarkWindowController.h"

#include <algorithm>

#include "kit/QVButton.h"
#include "kit/ToolWindowLook.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "selection/QVClipView.h"
#include "state/AppDelegate.h"
#include "state/LanguageManager.h"

namespace dialogs {

using foundation::UserDefaults;
using LanguageManager::localizedStringForKey;

namespace {
constexpr double kWidth = 634, kHeight = 430;
}

PreWatermarkWindowController::PreWatermarkWindowController() = default;

PreWatermarkWindowController::~PreWatermarkWindowController() {
  if (isWindowLoaded()) window()->setDelegate(nullptr);
  clipView = nullptr;
}

void PreWatermarkWindowController::loadWindow() {
  auto window = std::make_unique<ui::Window>(ui::Rect(0, 0, kWidth, kHeight),
                                             ui::WindowStyleMask::Titled | ui::WindowStyleMask::Closable);
  ui::View* content = window->contentView();
  titlelabel_ = kit::applyToolWindowLook(*window, "").titleLabel;
  imageView = content->addSubview(std::make_unique<ui::ImageView>(ui::Rect(20, 56, kPreviewWidth, kPreviewHeight)));
  okBtn = content->addSubview(std::make_unique<QVButton>(ui::Coder(ui::Rect(kWidth - 110, 12, 90, 30))));
  cancelBtn = content->addSubview(std::make_unique<QVButton>(ui::Coder(ui::Rect(kWidth - 210, 12, 90, 30))));
  window->setDelegate(this);
  setWindow(std::move(window));
}

double PreWatermarkWindowController::baseWidth() const {
  const ui::Image& image = clipView ? clipView->waterImage : ui::Image();
  if (!image) return 0;
  return std::min(image.size().width, kMaxBaseWidth);
}

void PreWatermarkWindowController::windowDidLoad() {
  imageView->setEnabled(true);
  imageView->setImageScaling(ui::ImageScaling::AxesIndependently);
  imageView->setImage(ui::Image::imageNamed("BGImage"));
  for (QVButton* b : {okBtn, cancelBtn}) {
    b->setWantsLayer(true);
    b->layer()->setBackgroundColor(ui::Color::rgb255(47, 55, 65));
    b->setBordered(false);
    b->layer()->setCornerRadius(5);
    b->layer()->setMasksToBounds(true);
    b->setTextColor(ui::Color::rgb255(215, 214, 217, 0.7));
    b->isMouseColor = true;
  }
  okBtn->setState(ui::ControlStateValueOn);
  okBtn->setAction([this](ui::Control&) { okBtnAction(); });
  cancelBtn->setAction([this](ui::Control&) { cancelAction(); });

  const ui::Rect area = imageView->bounds();
  auto clip = std::make_unique<QVClipView>(area, 0);
  clip->setWantsLayer(true);
  clip->setOverlayAlpha(0);
  const QImage picture = *AppDelegate::sharedInstance()->watermarkImage.ref();
  if (!picture.isNull()) clip->waterImage = ui::Image::fromQImage(picture);
  clipView = clip.get();

  // The rectangle starts where the stored placement puts it, so that OK without a change keeps it; without a
  // stored centre, at the bottom-left corner at the image's size (at most 560 wide).
  const double base = baseWidth();
  const ui::Size img = clip->waterImage ? clip->waterImage.size() : ui::Size{0, 0};
  ui::Rect r(0, 0, base, img.width > 0 ? img.height * base / img.width : 0);
  const UserDefaults& d = UserDefaults::standard();
  if (base > 0 && d.hasKey("Watermark_center_x") && d.hasKey("Watermark_center_y") && d.hasKey("Watermark_scale")) {
    const double scale = d.doubleForKey("Watermark_scale");
    double w = std::clamp(scale > 0 ? scale * base : base, std::min(20.0, area.width()), area.width());
    double h = w * img.height / img.width;
    if (h > area.height()) {
      h = area.height();
      w = h * img.width / img.height;
    }
    const double cx = d.doubleForKey("Watermark_center_x") * area.width();
    const double cy = d.doubleForKey("Watermark_center_y") * area.height();
    r = ui::Rect(std::clamp(cx - w / 2, 0.0, area.width() - w), std::clamp(cy - h / 2, 0.0, area.height() - h), w, h);
  }
  clip->contentRect = r;
  clip->layer()->setBackgroundColor(ui::Color::clearColor());
  clip->haveSetClearColor = true;
  clip->clipState = 0;
  clip->setUpUI();
  // The rectangle is there from the start: the first drag moves it (idle, a first press would draw anew).
  clip->clipState = 3;
  clip->setFrame(area);
  clip->setNeedsDisplay();
  imageView->addSubview(std::move(clip));
  // Without a picture there is nothing to place, and a scale would divide by 0.
  okBtn->setEnabled(base > 0);

  languageObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      "ChangeLanguageNotification", [this](const foundation::Notification&) { ChangeLoanguage(); });
  ChangeLoanguage();
}

void PreWatermarkWindowController::ChangeLoanguage() {
  const std::string title = localizedStringForKey("Pre_Watermark_Title");
  window()->setTitle(title);
  titlelabel_->setStringValue(title);
  okBtn->setTitle(localizedStringForKey("Pre_Watermark_OK"));
  cancelBtn->setTitle(localizedStringForKey("Pre_Watermark_Cancel"));
}

void PreWatermarkWindowController::okBtnAction() {
  const double base = baseWidth();
  if (base <= 0) return;
  const ui::Rect r = clipView->contentView()->frame();
  const ui::Rect p = imageView->frame();
  const double cx = (r.origin.x + r.width() / 2) / p.width();
  const double cy = (r.origin.y + r.height() / 2) / p.height();
  const double scale = r.width() / base;
  UserDefaults& d = UserDefaults::standard();
  d.setFloat(static_cast<float>(cx), "Watermark_center_x");
  d.setFloat(static_cast<float>(cy), "Watermark_center_y");
  d.setFloat(static_cast<float>(scale), "Watermark_scale");
  endModal();
}

void PreWatermarkWindowController::cancelAction() { endModal(); }

bool PreWatermarkWindowController::windowShouldClose(ui::Window&) {
  if (ui::Application* app = ui::Application::shared(); app && app->modalWindow() == window()) app->stopModal();
  return true;
}

void PreWatermarkWindowController::endModal() {
  ui::Window* w = window();
  if (ui::Application* app = ui::Application::shared(); app && app->modalWindow() == w) app->stopModal();
  w->setDelegate(nullptr);
  w->close();
  w->setDelegate(this);
}

}  // namespace dialogs
