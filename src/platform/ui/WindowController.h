#pragma once
// Controllers of a window and of a view. A window's layout is built in code by loadWindow (a view's by
// loadView); windowDidLoad / viewDidLoad follow on first use, as they follow a layout's loading.
#include <memory>
#include <string>

#include "Responder.h"
#include "View.h"
#include "Window.h"

namespace ui {

class WindowController : public Responder {
 public:
  WindowController() = default;
  explicit WindowController(std::unique_ptr<Window> window);
  ~WindowController() override;

  // The window, loaded on first use.
  Window* window();
  void setWindow(std::unique_ptr<Window> window);
  bool isWindowLoaded() const { return window_ != nullptr; }
  // The name of the layout; kept for the design's sake (layouts are code here).
  virtual std::string windowNibName() const { return ""; }
  virtual void windowWillLoad() {}
  // Builds the window and hands it to setWindow.
  virtual void loadWindow() {}
  virtual void windowDidLoad() {}
  void showWindow();
  void close();

 private:
  std::unique_ptr<Window> window_;
  bool loading_ = false;
};

class ViewController : public Responder {
 public:
  ViewController() = default;
  ~ViewController() override;

  // The view, loaded on first use (loadView, then viewDidLoad). The controller owns it; windows and popovers
  // show it without taking it.
  View* view();
  void setView(std::unique_ptr<View> view);
  bool isViewLoaded() const { return view_ != nullptr; }
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear() {}
  virtual void viewDidAppear() {}
  virtual void viewWillDisappear() {}
  virtual void viewDidDisappear() {}
  Size preferredContentSize;
  std::string title;

 private:
  std::unique_ptr<View> view_;
  bool loading_ = false;
};

}  // namespace ui
