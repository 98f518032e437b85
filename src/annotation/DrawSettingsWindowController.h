#pragma once
// The drawing palette: a small window with one row of 13 round tool buttons over the screen under the pointer.
// It drives the float panel's screen canvas and the whiteboard's canvas: tool, pen, undo and clear; whether the
// float panel takes the mouse or lets it through; the width and colour pop-ups and the font and colour panels.
// The shared state's drawWindow holds the open palette; showDoodleToolAction opens and closes it.
#include <array>
#include <memory>
#include <optional>

#include "annotation/DoodleWhiteWindow.h"
#include "annotation/DrawView.h"
#include "annotation/FloatPanel.h"
#include "kit/CustomPopover.h"
#include "kit/HBButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/WindowController.h"

class AppDelegate;
class PanelView;

class DrawSettingsWindowController : public ui::WindowController, public ui::WindowDelegate {
 public:
  // The tool buttons' indexes.
  enum : int64_t {
    kCursorIndex = 1, kPencilIndex, kTextIndex, kRectIndex, kRondIndex, kArrowIndex, kBeelineIndex,
    kLineWidthIndex, kColorIndex, kEraseIndex, kWhiteIndex, kUndoIndex, kClearIndex,
  };
  static constexpr double kWindowWidth = 484;
  static constexpr double kWindowHeight = 60;

  DrawSettingsWindowController();
  ~DrawSettingsWindowController() override;

  // Installs the launcher as the application's palette toggle, and keeps float panels out of the main
  // window's count of open windows.
  static void install();
  // The launcher: opens the palette when none is open, else closes the open one.
  static void showDoodleToolAction(AppDelegate& app);
  // The 14 line colours the launcher puts into the shared state.
  static std::vector<QColor> lineColors();
  // The last text box of a canvas, when it is empty: hidden, not editable and out of the done list.
  static void dropEmptyLastTextBox(DrawTouchPointView& canvas);

  std::unique_ptr<FloatPanel> panelWindow;
  DrawView* drawView = nullptr;  // the float panel's content view
  HBButton *cursorBtn = nullptr, *pencilBtn = nullptr, *textBtn = nullptr, *rectBtn = nullptr, *rondBtn = nullptr,
           *arrowBtn = nullptr, *beelineBtn = nullptr, *lineWidthBtn = nullptr, *colorBtn = nullptr,
           *eraseBtn = nullptr, *whiteBtn = nullptr, *undoBtn = nullptr, *clearBtn = nullptr;
  std::unique_ptr<DoodleWhiteWindow> drawWindow;  // the whiteboard, once shown
  bool isShowWhite() const { return isShowWhite_; }
  void setIsShowWhite(bool s) { isShowWhite_ = s; }
  ui::View* contentsettingsView = nullptr;
  std::optional<ui::Font> font;
  PanelView* panelView = nullptr;  // declared only

  int64_t selectToolIndex() const { return selectToolIndex_; }
  CustomPopover* linePopover() const { return linePopover_.get(); }
  CustomPopover* colorPopover() const { return colorPopover_.get(); }
  HBButton* button(int64_t index) const;
  // The whiteboard's canvas host and canvas once the whiteboard exists.
  DrawView* whiteHost() const { return drawWindow ? drawWindow->drawView() : nullptr; }
  DrawTouchPointView* whiteCanvas() const;
  DrawTouchPointView* screenCanvas() const { return drawView ? drawView->drawView() : nullptr; }

  std::string windowNibName() const override { return "DrawSettingsWindowController"; }
  void loadWindow() override;
  void windowDidLoad() override;
  void initDraw();
  void resetToolImage();
  void changeLanguage();
  void closeWindow();

  void editpanel(HBButton* sender);
  void pencilpanel(HBButton* sender);
  void textpanel(HBButton* sender);
  void rectpanel(HBButton* sender);
  void rondpanel(HBButton* sender);
  void arrowpanel(HBButton* sender);
  void beelinepanel(HBButton* sender);
  void erasepanel(HBButton* sender);
  void whitepanel(HBButton* sender);
  void undopanel(HBButton* sender);
  void clearpanel(HBButton* sender);

  // Width, colour and font (the pop-ups and the panels).
  void linewidthpanel(const ui::Event* event);
  void changeLineWidth(QVButton* sender);
  void colorpanel(const ui::Event* event);
  void changeLineColor(QVButton* sender);
  void openFontPanel();
  void openColorPanel();
  void changeColor(const ui::Color& c);
  void changeAttributes(const ui::Color& fontPanelColor);
  void changeFont();

  bool windowShouldClose(ui::Window& window) override;

 private:
  void selectShapeTool(HBButton* sender, int64_t doodleType, const char* consoleLine);
  void applyMouseRule();
  void storeLineColor(const char* method);
  void applyLineColor(const ui::Color& c);
  void closePopovers();
  void disconnectPanels();
  std::unique_ptr<ui::View> makeWidthContent();
  std::unique_ptr<ui::View> makeColorContent();

  int64_t selectToolIndex_ = kCursorIndex;
  bool isShowWhite_ = false;
  std::unique_ptr<CustomPopover> linePopover_, colorPopover_;
  PopViewController* linewidthVC_ = nullptr;  // owned by its popover
  PopViewController* colorVC_ = nullptr;
  std::array<HBButton*, 14> buttons_{};  // by index; 0 unused
  foundation::ObserverToken languageObserver_;
};
