#include "selection/QVClipToolbarViewController.h"

#include "kit/KitSupport.h"
#include "kit/QVButton.h"
#include "state/CommonServices.h"
#include "state/LanguageManager.h"

QVClipToolbarViewController::QVClipToolbarViewController() {
  view_ = std::make_unique<ui::View>(ui::Rect(0, 0, 150, 32));
  view_->setWantsLayer(true);
  view_->layer()->setCornerRadius(4);
  view_->layer()->setBackgroundColor(ui::Color::rgb255(31, 31, 40, 0.92));
  auto make = [this](const ui::Rect& r, std::function<void()> action) {
    auto b = std::make_unique<QVButton>(r);
    b->setBordered(false);
    b->setAction([action = std::move(action)](ui::Control&) { action(); });
    return view_->addSubview(std::move(b));
  };
  cancelButton = make(ui::Rect(6, 4, 66, 24), [this] { cancelButtonClick(); });
  clipButton = make(ui::Rect(78, 4, 66, 24), [this] { clipButtonClick(); });
  awakeFromNib();
  language_ = kit::observeLanguageChange([this] { awakeFromNib(); });
}

QVClipToolbarViewController::~QVClipToolbarViewController() {
  if (view_) view_->removeFromSuperview();
}

void QVClipToolbarViewController::awakeFromNib() {
  clipButton->setTitle(LanguageManager::localizedStringForKey("OK", ""));
  cancelButton->setTitle(LanguageManager::localizedStringForKey("Cancel", ""));
  ButtonTextColor::setTitleColor(*clipButton, ui::Color::whiteColor());
  ButtonTextColor::setTitleColor(*cancelButton, ui::Color::whiteColor());
  clipButton->setTextColor(ui::Color::whiteColor());
  cancelButton->setTextColor(ui::Color::whiteColor());
}

void QVClipToolbarViewController::clipButtonClick() {
  if (delegate) delegate->clipToolbarViewControllerCliped(*this);
}

void QVClipToolbarViewController::cancelButtonClick() {
  if (delegate) delegate->clipToolbarViewControllerCancel(*this);
}
