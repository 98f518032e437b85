#pragma once
// The snip flow: one overlay per screen on which the user picks a window or adjusts a rectangle, whose picture
// is taken on confirmation. QVClipScreenManager starts it on every screen and ends it on all of them; one
// QVClipWindowController runs each screen's overlay with a selection view and the OK/Cancel toolbar.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Sound.h"
#include "selection/QVClipToolbarViewController.h"
#include "selection/QVClipView.h"
#include "selection/QVClipWindow.h"

class QVClipWindowController;

class QVClipWindowControllerDelegate {
 public:
  virtual ~QVClipWindowControllerDelegate() = default;
  virtual void clipWindowControllerDidClipedWithImage(QVClipWindowController&, const ui::Image&) {}
  virtual void clipWindowControllerDidCancel(QVClipWindowController&) {}
  // The window list the hover searches (front to back, window-server dictionaries).
  virtual const std::vector<foundation::PlistDict>& clipWindowList() const = 0;
  virtual void changeKeyWindowWithScreen(const ui::Screen&) {}
};

class QVClipWindowController : public QVClipViewDelegate, public QVClipToolbarViewControllerDelegate {
 public:
  explicit QVClipWindowController(QVClipWindowControllerDelegate* delegate);
  ~QVClipWindowController() override;

  std::optional<ui::Screen> screen;
  QVClipWindowControllerDelegate* delegate = nullptr;  // weak: the manager
  uint64_t eventMonitor = 0;
  ui::Rect lastWindowRect;
  int64_t lastWindowNumber = 0;

  QVClipWindow* window() const { return window_.get(); }
  QVClipView* clipView() const { return clipView_.get(); }
  QVClipToolbarViewController* toolbarViewController() const { return toolbarViewController_.get(); }

  void startCaptureWithScreen(const ui::Screen& screen);
  void endCapture();
  void clipScreen();
  // The picture's rectangle in window-server space (origin top left) and the windows it leaves out, as
  // clipScreen takes them now.
  windowserver::Rect clipRectangle() const;
  std::vector<foundation::PlistValue> exceptedWindows() const;

  // The selection view's and the toolbar's messages.
  bool respondsToClipViewMouseMoved() const override { return true; }
  void clipViewMouseMoved(const ui::Event* event) override;
  void clipViewClipCurrentWindow(QVClipView&) override { clipScreen(); }
  void clipViewClipFullScreen(QVClipView&) override {}
  void clipViewMouseDoubleClick(QVClipView&) override { clipScreen(); }
  void cancelClip() override;
  void clipToolbarViewControllerCancel(QVClipToolbarViewController&) override;
  void clipToolbarViewControllerCliped(QVClipToolbarViewController&) override { clipScreen(); }

 private:
  void removeMonitor();
  std::unique_ptr<QVClipWindow> window_;
  std::unique_ptr<QVClipView> clipView_;
  std::unique_ptr<QVClipToolbarViewController> toolbarViewController_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class QVClipScreenManager : public QVClipWindowControllerDelegate {
 public:
  static QVClipScreenManager& sharedInstance();
  QVClipScreenManager();
  ~QVClipScreenManager() override;

  bool isWorking = false;
  std::vector<foundation::PlistDict> arrayRect;
  std::shared_ptr<ui::Sound> audioPlayer;  // none without the sound resource
  std::vector<std::unique_ptr<QVClipWindowController>> clipWindowControllerArray;

  void startCapture();
  void changeKeyWindowWithScreen(const ui::Screen& screen) override;
  // Takes the controllers away (their overlays out); they are destroyed on the next turn of the main loop, as
  // the one that ended the snip may still be running.
  void clearClipWindowControllerArray();
  void reset();
  void showUploadWindowToFront() {}

  void clipWindowControllerDidClipedWithImage(QVClipWindowController& sender, const ui::Image& image) override;
  void clipWindowControllerDidCancel(QVClipWindowController& sender) override;
  const std::vector<foundation::PlistDict>& clipWindowList() const override { return arrayRect; }
};
