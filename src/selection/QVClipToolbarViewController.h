#pragma once
// The snip toolbar: an OK and a Cancel button that tell the delegate.
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

class QVButton;
class QVClipToolbarViewController;

class QVClipToolbarViewControllerDelegate {
 public:
  virtual ~QVClipToolbarViewControllerDelegate() = default;
  virtual void clipToolbarViewControllerCancel(QVClipToolbarViewController&) {}
  virtual void clipToolbarViewControllerCliped(QVClipToolbarViewController&) {}
};

class QVClipToolbarViewController {
 public:
  // Builds the layout "QVClipToolbarViewController": 150 x 32, Cancel then OK.
  QVClipToolbarViewController();
  ~QVClipToolbarViewController();
  ui::View* view() const { return view_.get(); }
  QVButton* clipButton = nullptr;  // owned by the view
  QVButton* cancelButton = nullptr;
  QVClipToolbarViewControllerDelegate* delegate = nullptr;  // weak

  void awakeFromNib();  // titles the buttons in the current language
  void clipButtonClick();
  void cancelButtonClick();

 private:
  std::unique_ptr<ui::View> view_;
  foundation::ObserverToken language_;
};
