#include "state/CaptrueVideoInputWindowController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TitleBar.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"
#include "state/AppDelegate.h"

namespace {

constexpr uint32_t kHoverStyle =
    ui::WindowStyleMask::Titled | ui::WindowStyleMask::Closable | ui::WindowStyleMask::Resizable;

AppDelegate* applicationDelegate() {
  if (ui::Application* app = ui::Application::shared())
    if (auto* d = dynamic_cast<AppDelegate*>(app->delegate())) return d;
  return AppDelegate::sharedInstance();
}

}  // namespace

CaptrueVideoInputWindowController::CaptrueVideoInputWindowController() = default;

CaptrueVideoInputWindowController::~CaptrueVideoInputWindowController() {
  if (ui::Window* w = isWindowLoaded() ? window() : nullptr) w->setDelegate(nullptr);
}

void CaptrueVideoInputWindowController::loadWindow() {
  auto window = std::make_unique<ui::Window>(ui::Rect(0, 0, kWidth, kHeight), kHoverStyle);
  window->setLevel(ui::WindowLevel::Floating);
  window->setDelegate(this);
  auto video = std::make_unique<ui::ImageView>(ui::Rect(0, 0, kWidth, kHeight));
  video->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
  video->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
  videoContentView = window->contentView()->addSubview(std::move(video));
  setWindow(std::move(window));
}

void CaptrueVideoInputWindowController::windowDidLoad() {
  ui::Window* w = window();
  w->setBackgroundColor(ui::Color::rgb255(47, 55, 65));
  w->contentView()->setWantsLayer(true);
  w->contentView()->layer()->setBackgroundColor(ui::Color::rgb255(31, 31, 40));

  // The window manager's frame is dropped (hidden title on a transparent title bar): the strip is drawn here.
  applyLook();
  ui::View* content = w->contentView();
  const ui::Rect bounds = content->bounds();
  auto strip = std::make_unique<ui::TitleBar>(ui::Rect(0, bounds.height() - 30, bounds.width(), 30));
  strip->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::MinYMargin);
  strip->miniaturizeButton()->setHidden(true);
  strip->setWantsLayer(true);
  strip->layer()->setBackgroundColor(ui::Color::rgb255(31, 31, 40, 0.6));
  auto label = ui::TextField::labelWithString("摄像头");
  label->setFrame(ui::Rect(30, 3, bounds.width() - 60, 25));
  label->setDrawsBackground(false);
  label->setTextColor(ui::Color::whiteColor());
  label->setAlignment(ui::TextAlignment::Center);
  label->setFont(ui::Font::systemFontOfSize(16));
  label->setEditable(false);
  label->setBordered(false);
  label->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
  titleLabel = strip->addSubview(std::move(label), ui::WindowOrderingMode::Below);
  titleStrip = content->addSubview(std::move(strip));

  trackingArea_ = std::make_shared<ui::TrackingArea>(
      w->contentView()->bounds(),
      ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::MouseMoved | ui::TrackingArea::ActiveAlways |
          ui::TrackingArea::InVisibleRect,
      this);
  w->contentView()->addTrackingArea(trackingArea_);
}

void CaptrueVideoInputWindowController::applyLook() {
  ui::Window* w = window();
  w->setMovableByWindowBackground(true);
  w->setTitleVisibility(ui::WindowTitleVisibility::Hidden);
  w->setTitlebarAppearsTransparent(true);
}

void CaptrueVideoInputWindowController::mouseEntered(const ui::Event&) {
  window()->setStyleMask(kHoverStyle);
  applyLook();
  if (titleStrip) titleStrip->setHidden(false);
}

void CaptrueVideoInputWindowController::mouseExited(const ui::Event&) {
  if (titleStrip) titleStrip->setHidden(true);
  window()->setStyleMask(ui::WindowStyleMask::Borderless);
  applyLook();
}

bool CaptrueVideoInputWindowController::windowShouldClose(ui::Window& w) {
  if (trackingArea_) {
    w.contentView()->removeTrackingArea(trackingArea_.get());
    trackingArea_.reset();
  }
  ui::Application* app = ui::Application::shared();
  if (app && app->modalWindow()) app->stopModal();
  AppDelegate* delegate = applicationDelegate();
  ui::PopUpButton* box = AppDelegate::sharedInstance()->captrueItemBox;
  if (box) box->selectItemAtIndex(2);
  // Off: closes this window and lets the controller go once this event is over.
  delegate->captrueChangeAction(box);
  return true;
}
