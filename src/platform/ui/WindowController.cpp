#include "WindowController.h"

namespace ui {

WindowController::WindowController(std::unique_ptr<Window> window) { setWindow(std::move(window)); }

WindowController::~WindowController() {
  clearLifeToken();
  if (window_) window_->setWindowController(nullptr);
}

Window* WindowController::window() {
  if (!window_ && !loading_) {
    loading_ = true;
    windowWillLoad();
    loadWindow();
    loading_ = false;
    if (window_) windowDidLoad();
  }
  return window_.get();
}

void WindowController::setWindow(std::unique_ptr<Window> window) {
  window_ = std::move(window);
  if (window_) window_->setWindowController(this);
}

void WindowController::showWindow() {
  if (Window* w = window()) w->makeKeyAndOrderFront();
}

void WindowController::close() {
  if (window_) window_->close();
}

ViewController::~ViewController() { clearLifeToken(); }

View* ViewController::view() {
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    loading_ = false;
    if (view_) viewDidLoad();
  }
  return view_.get();
}

void ViewController::setView(std::unique_ptr<View> view) { view_ = std::move(view); }

void ViewController::loadView() {
  if (!view_) setView(std::make_unique<View>(Rect(0, 0, preferredContentSize.width, preferredContentSize.height)));
}

}  // namespace ui
