#include "annotation/DoodleWhiteWindow.h"

#include "annotation/DrawSettingsWindowController.h"
#include "platform/foundation/Log.h"
#include "state/AppDelegate.h"
#include "state/CommonServices.h"

DoodleWhiteWindow::DoodleWhiteWindow() = default;

DoodleWhiteWindow::~DoodleWhiteWindow() {
  clearLifeToken();
  if (isWindowLoaded()) window()->setDelegate(nullptr);
}

DrawView* DoodleWhiteWindow::drawView() const {
  if (!isWindowLoaded()) return nullptr;
  return dynamic_cast<DrawView*>(const_cast<DoodleWhiteWindow*>(this)->window()->contentView());
}

void DoodleWhiteWindow::loadWindow() {
  // The whole screen under the pointer, the title strip with its close button across the top.
  ui::Rect frame(0, 0, 1280, 720);
  if (auto s = PointConversion::currentScreenForMouseLocation()) frame = s->frame();
  auto window = std::make_unique<ui::Window>(
      frame, ui::WindowStyleMask::Titled | ui::WindowStyleMask::Closable | ui::WindowStyleMask::FullSizeContentView);
  window->setContentView(std::make_unique<DrawView>(ui::Rect(0, 0, frame.width(), frame.height())));
  auto strip = std::make_unique<ui::TitleBar>(ui::Rect(0, frame.height() - 30, frame.width(), 30));
  strip->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::MinYMargin);
  strip->miniaturizeButton()->setHidden(true);
  titleStrip = window->frameView()->addSubview(std::move(strip));
  window->setDelegate(this);
  setWindow(std::move(window));
}

bool DoodleWhiteWindow::windowShouldClose(ui::Window&) {
  AppDelegate* app = AppDelegate::sharedInstance();
  DrawSettingsWindowController* palette = app->drawWindow.get();
  DrawView* board = drawView();
  DrawTouchPointView* boardCanvas = board ? board->drawView() : nullptr;
  if (palette) {
    if (FloatPanel* panel = palette->panelWindow.get()) {
      panel->setAlphaValue(1);
      panel->setIgnoresMouseEvents(false);
    }
    palette->setIsShowWhite(false);
    if (DrawView* screenHost = palette->drawView; screenHost && boardCanvas) {
      screenHost->setDoodleType(boardCanvas->doodleType());
      // The whiteboard's eraser stays the eraser on the screen: the tool alone would paint with the pen there.
      if (palette->selectToolIndex() == DrawSettingsWindowController::kEraseIndex && screenHost->drawView())
        screenHost->drawView()->setIsEarse(true);
    }
  }
  if (boardCanvas) {
    boardCanvas->isEditing = false;
    DrawSettingsWindowController::dropEmptyLastTextBox(*boardCanvas);
    boardCanvas->setNeedsDisplay();
  }
  if (palette) palette->resetToolImage();
  foundation::consoleLog("白板1111");
  return true;
}
