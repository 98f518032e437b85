#pragma once
// The kit's widgets that a window layout can name: a bordered translucent field, a button with a pointing-hand
// cursor, the recordings list's row, a menu item with cell controllers, and a status-bar view.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TableViews.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowController.h"

class RDTextField : public ui::TextField {
 public:
  using ui::TextField::TextField;
  ui::OptionalColor borderColor;
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;
};

class NSPointingHandButton : public ui::Button {
 public:
  using ui::Button::Button;
  void resetCursorRects() override;
};

class MyTableRowView : public ui::TableRowView {
 public:
  using ui::TableRowView::TableRowView;
  std::atomic<int32_t> row{0};
  void drawSelectionInRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;
};

class TZMenuItem : public ui::MenuItem {
 public:
  using ui::MenuItem::MenuItem;
  std::shared_ptr<ui::ViewController> groupCell;
  std::shared_ptr<ui::ViewController> fileCell;
  int64_t row = 0;
};

class CustomStatusBarView : public ui::View {
 public:
  using ui::View::View;
  // Each getter finds its control by tag (10, 20, 30, 40), whatever the setter was given.
  ui::Button* pauseOrReuseBtn();
  ui::Button* stopBtn();
  ui::TextField* timeField();
  ui::Button* menuBtn();
  void setPauseOrReuseBtn(ui::Button* b) { pauseOrReuseBtn_ = b; }
  void setStopBtn(ui::Button* b) { stopBtn_ = b; }
  void setTimeField(ui::TextField* f) { timeField_ = f; }
  void setMenuBtn(ui::Button* b) { menuBtn_ = b; }
  void drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) override;

 private:
  ui::Button* pauseOrReuseBtn_ = nullptr;
  ui::Button* stopBtn_ = nullptr;
  ui::TextField* timeField_ = nullptr;
  ui::Button* menuBtn_ = nullptr;
};

class PlayerWindowController : public ui::WindowController {
 public:
  std::string windowNibName() const override { return "PlayerWindowController"; }
  void windowDidLoad() override { ui::WindowController::windowDidLoad(); }
};

class AlertWindowController : public ui::WindowController {
 public:
  std::string message;  // stored, not shown
  std::string windowNibName() const override { return "AlertWindowController"; }
  void loadWindow() override;
  void windowDidLoad() override;
  void btnClicked(ui::Control* sender);
  // The title label put behind the frame's other views.
  ui::TextField* titleLabel() const { return titleLabel_; }

 private:
  ui::TextField* titleLabel_ = nullptr;
};
