#include "annotation/DrawSettingsWindowController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/FontPanel.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TitleBar.h"
#include "state/AppDelegate.h"
#include "state/CommonServices.h"
#include "state/HomeMainWindow.h"
#include "state/LanguageManager.h"

namespace {

const ui::Color kChrome = ui::Color::rgb255(31, 31, 40);

struct ToolSpec {
  int64_t index;
  const char* image;
  const char* selectedImage;
  const char* explainKey;
};

constexpr ToolSpec kTools[] = {
    {DrawSettingsWindowController::kCursorIndex, "鼠标", "鼠标选中", "cursorBtn.toolTip"},
    {DrawSettingsWindowController::kPencilIndex, "画笔", "画笔选中", "pencilBtn.toolTip"},
    {DrawSettingsWindowController::kTextIndex, "文字", "文字选中", "textBtn.toolTip"},
    {DrawSettingsWindowController::kRectIndex, "矩形", "矩形选中", "rectBtn.toolTip"},
    {DrawSettingsWindowController::kRondIndex, "椭圆", "椭圆选中", "rondBtn.toolTip"},
    {DrawSettingsWindowController::kArrowIndex, "箭头", "箭头选中", "arrowBtn.toolTip"},
    {DrawSettingsWindowController::kBeelineIndex, "直线", "直线选中", "beelineBtn.toolTip"},
    {DrawSettingsWindowController::kLineWidthIndex, "线宽", "线宽选中", "lineWidthBtn.toolTip"},
    {DrawSettingsWindowController::kColorIndex, "颜色", "颜色选中", "colorBtn.toolTip"},
    {DrawSettingsWindowController::kEraseIndex, "橡皮擦", "橡皮擦选中", "eraseBtn.toolTip"},
    {DrawSettingsWindowController::kWhiteIndex, "白板", "白板选中", "whiteBtn.toolTip"},
    {DrawSettingsWindowController::kUndoIndex, "撤销", "撤销选中", "undoBtn.toolTip"},
    {DrawSettingsWindowController::kClearIndex, "清除", "清除选中", "clearBtn.toolTip"},
};

ui::Rect screenUnderMouse() {
  if (auto s = PointConversion::currentScreenForMouseLocation()) return s->frame();
  return ui::Rect();
}

// Keeps an object alive until the main loop turns: it may be in the middle of its own handler.
template <class T>
void releaseLater(std::shared_ptr<T> object) {
  if (object) dispatch::main().async([object] {});
}

}  // namespace

DrawSettingsWindowController::DrawSettingsWindowController() = default;

DrawSettingsWindowController::~DrawSettingsWindowController() {
  clearLifeToken();
  languageObserver_.reset();
  closePopovers();
  disconnectPanels();
  if (drawWindow && drawWindow->isWindowLoaded()) drawWindow->window()->close();
  if (panelWindow) panelWindow->close();
  if (isWindowLoaded()) window()->setDelegate(nullptr);
}

void DrawSettingsWindowController::install() {
  AppDelegate::doodleToolToggle() = [](AppDelegate& app) { showDoodleToolAction(app); };
  HomeMainWindow::ignoredWindowKinds().push_back(
      [](const ui::Window& w) { return dynamic_cast<const FloatPanel*>(&w) != nullptr; });
}

std::vector<QColor> DrawSettingsWindowController::lineColors() {
  return {QColor(236, 92, 86),  QColor(234, 168, 68), QColor(124, 223, 195), QColor(68, 68, 68),
          QColor(66, 156, 239), QColor(194, 230, 145), ui::Color::cyanColor().toQColor(), QColor(173, 54, 216),
          QColor(132, 89, 50),  QColor(146, 207, 72), QColor(191, 40, 40),   QColor(0, 0, 0),
          QColor(255, 255, 255), ui::Color::grayColor().toQColor()};
}

void DrawSettingsWindowController::showDoodleToolAction(AppDelegate& app) {
  if (std::shared_ptr<DrawSettingsWindowController> open = app.drawWindow) {
    open->closeWindow();
    releaseLater(std::shared_ptr<FloatPanel>(std::move(open->panelWindow)));
    app.drawWindow.reset();
    releaseLater(open);
    return;
  }
  app.linecolors = lineColors();
  auto palette = std::make_shared<DrawSettingsWindowController>();
  ui::Window* w = palette->window();
  const ui::Rect s = screenUnderMouse();
  const double width = w->frame().width();
  w->setBackgroundColor(kChrome);
  w->setLevel(ui::WindowLevel::Shielding + 2);
  w->contentView()->setWantsLayer(true);
  w->contentView()->layer()->setBackgroundColor(kChrome);
  w->setMovableByWindowBackground(true);
  w->setTitleVisibility(ui::WindowTitleVisibility::Hidden);
  w->setTitlebarAppearsTransparent(true);
  w->setFrameOrigin({s.minX() + (s.width() - width) / 2, s.minY() + 50});
  w->makeKeyAndOrderFront();
  app.drawWindow = palette;
}

void DrawSettingsWindowController::dropEmptyLastTextBox(DrawTouchPointView& canvas) {
  if (canvas.actionStroks.empty() || !canvas.actionStroks.back().isTextBox()) return;
  std::shared_ptr<ui::TextField> box = canvas.actionStroks.back().textBox;
  if (!box->stringValue().empty()) return;
  if (box->currentEditor())
    if (ui::Window* w = canvas.window()) w->makeFirstResponder(nullptr);
  box->setHidden(true);
  box->setEditable(false);
  canvas.actionStroks.pop_back();
  canvas.redoActionStroks.erase(std::remove_if(canvas.redoActionStroks.begin(), canvas.redoActionStroks.end(),
                                               [&](const DrawItem& i) { return i.textBox == box; }),
                                canvas.redoActionStroks.end());
  box->removeFromSuperview();
}

HBButton* DrawSettingsWindowController::button(int64_t index) const {
  return index > 0 && index < static_cast<int64_t>(buttons_.size()) ? buttons_[index] : nullptr;
}

DrawTouchPointView* DrawSettingsWindowController::whiteCanvas() const {
  DrawView* host = whiteHost();
  return host ? host->drawView() : nullptr;
}

// ---------------------------------------------------------------- loading

void DrawSettingsWindowController::loadWindow() {
  auto window = std::make_unique<ui::Panel>(ui::Rect(0, 0, kWindowWidth, kWindowHeight),
                                            ui::WindowStyleMask::Titled | ui::WindowStyleMask::Closable |
                                                ui::WindowStyleMask::Miniaturizable);
  window->setDelegate(this);
  ui::View* content = window->contentView();
  // The close button at the right end of the row; a press elsewhere on the strip moves the palette.
  auto strip = std::make_unique<ui::TitleBar>(ui::Rect(0, 0, kWindowWidth, kWindowHeight));
  strip->miniaturizeButton()->setHidden(true);
  content->addSubview(std::move(strip));
  contentsettingsView = content->addSubview(std::make_unique<ui::View>(ui::Rect(0, 0, 448, kWindowHeight)));
  setWindow(std::move(window));
}

void DrawSettingsWindowController::windowDidLoad() {
  ui::Window* w = window();
  w->setStandardWindowButtonHidden(ui::WindowButton::Zoom, true);
  w->setStandardWindowButtonHidden(ui::WindowButton::Miniaturize, true);
  selectToolIndex_ = kCursorIndex;
  auto& defaults = foundation::UserDefaults::standard();
  const std::string name = defaults.stringForKey("DrawTextFontName");
  const float size = defaults.floatForKey("DrawTextFontSize");
  font = name.empty() ? ui::Font::systemFontOfSize(20) : ui::Font::fontWithName(name, size);
  initDraw();
}

void DrawSettingsWindowController::initDraw() {
  const ui::Rect s = screenUnderMouse();
  panelWindow = std::make_unique<FloatPanel>(s);
  panelWindow->setTitle("panelWindow");
  auto host = std::make_unique<DrawView>(ui::Rect(0, 0, s.width(), s.height()));
  host->setWantsLayer(true);
  drawView = host.get();
  DrawTouchPointView* canvas = host->drawView();
  canvas->setFont(font);
  auto& defaults = foundation::UserDefaults::standard();
  canvas->setLineWidth(std::max(2.0f, defaults.floatForKey("Linewidth")));
  defaults.setDouble(canvas->lineWidth, "Linewidth");
  ui::Color color = ui::Color::redColor();
  const foundation::PlistValue stored = defaults.objectForKey("LineColor");
  if (stored.type() == foundation::PlistValue::Type::Dict) {
    const foundation::PlistDict& d = stored.toDict();
    auto component = [&](const char* key) {
      auto it = d.find(key);
      return it == d.end() ? 0.0f : static_cast<float>(it->second.toDouble());
    };
    color = ui::Color(component("r"), component("g"), component("b"), 1.0);
  }
  canvas->setLineColor(color);
  host->layer()->setBackgroundColor(ui::Color::cyanColor().colorWithAlphaComponent(0));
  panelWindow->setContentView(std::move(host));
  panelWindow->followCanvas(canvas);
  panelWindow->setIgnoresMouseEvents(true);
  panelWindow->orderFront();

  const double y = (contentsettingsView->bounds().height() - 20) / 2;
  for (const ToolSpec& t : kTools) {
    auto b = std::make_unique<HBButton>(ui::Rect(40 + 32 * (t.index - 1), y, 20, 20));
    b->setWantsLayer(true);
    b->layer()->setBackgroundColor(ui::Color::clearColor());
    b->layer()->setCornerRadius(10);
    b->layer()->setMasksToBounds(true);
    b->setTitle("");
    b->setBordered(false);
    b->setImagePosition(ui::CellImagePosition::ImageOnly);
    b->index = t.index;
    const std::string plain = t.image, selected = t.selectedImage;
    b->mouseEnteredBlock = [selected](QVButton& btn, const ui::Event&) { btn.setImage(ui::Image::imageNamed(selected)); };
    b->mouseExitedBlock = [plain](QVButton& btn, const ui::Event&) { btn.setImage(ui::Image::imageNamed(plain)); };
    HBButton* raw = b.get();
    switch (t.index) {
      case kLineWidthIndex:
        b->mouseDownBlock = [this](QVButton&, const ui::Event& e) { linewidthpanel(&e); };
        break;
      case kColorIndex:
        b->mouseDownBlock = [this](QVButton&, const ui::Event& e) { colorpanel(&e); };
        break;
      default:
        b->setAction([this, raw](ui::Control&) {
          switch (raw->index) {
            case kCursorIndex: editpanel(raw); break;
            case kPencilIndex: pencilpanel(raw); break;
            case kTextIndex: textpanel(raw); break;
            case kRectIndex: rectpanel(raw); break;
            case kRondIndex: rondpanel(raw); break;
            case kArrowIndex: arrowpanel(raw); break;
            case kBeelineIndex: beelinepanel(raw); break;
            case kEraseIndex: erasepanel(raw); break;
            case kWhiteIndex: whitepanel(raw); break;
            case kUndoIndex: undopanel(raw); break;
            case kClearIndex: clearpanel(raw); break;
          }
        });
    }
    buttons_[t.index] = contentsettingsView->addSubview(std::move(b));
  }
  cursorBtn = buttons_[kCursorIndex];
  pencilBtn = buttons_[kPencilIndex];
  textBtn = buttons_[kTextIndex];
  rectBtn = buttons_[kRectIndex];
  rondBtn = buttons_[kRondIndex];
  arrowBtn = buttons_[kArrowIndex];
  beelineBtn = buttons_[kBeelineIndex];
  lineWidthBtn = buttons_[kLineWidthIndex];
  colorBtn = buttons_[kColorIndex];
  eraseBtn = buttons_[kEraseIndex];
  whiteBtn = buttons_[kWhiteIndex];
  undoBtn = buttons_[kUndoIndex];
  clearBtn = buttons_[kClearIndex];
  resetToolImage();
  languageObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      "ChangeLanguageNotification", [this](const foundation::Notification&) { changeLanguage(); });
}

// ---------------------------------------------------------------- state of the buttons and the panel

void DrawSettingsWindowController::resetToolImage() {
  for (const ToolSpec& t : kTools)
    if (HBButton* b = button(t.index))
      b->setImage(ui::Image::imageNamed(t.index == selectToolIndex_ ? t.selectedImage : t.image));
  changeLanguage();
  if (isShowWhite_) {
    if (drawWindow) drawWindow->window()->makeKeyAndOrderFront();
  } else {
    applyMouseRule();
  }
  closePopovers();
}

void DrawSettingsWindowController::applyMouseRule() {
  if (panelWindow) panelWindow->setIgnoresMouseEvents(selectToolIndex_ == kCursorIndex);
}

void DrawSettingsWindowController::changeLanguage() {
  for (const ToolSpec& t : kTools)
    if (HBButton* b = button(t.index)) b->explainString = LanguageManager::localizedStringForKey(t.explainKey);
  if (lineWidthBtn)
    lineWidthBtn->explainString = LanguageManager::localizedStringForKey(
        selectToolIndex_ == kTextIndex ? "fontBtn.toolTip" : "lineWidthBtn.toolTip");
}

// ---------------------------------------------------------------- tools

void DrawSettingsWindowController::editpanel(HBButton* sender) {
  selectToolIndex_ = sender ? sender->index : kCursorIndex;
  foundation::consoleLog("是否启用鼠标");
  if (DrawTouchPointView* c = screenCanvas()) c->setCanDrawLine(true);
  if (DrawTouchPointView* c = whiteCanvas()) c->setCanDrawLine(true);
  if (DrawTouchPointView* c = screenCanvas()) c->setNeedsDisplay();
  if (panelWindow) panelWindow->setIgnoresMouseEvents(true);
  resetToolImage();
}

void DrawSettingsWindowController::selectShapeTool(HBButton* sender, int64_t type, const char* line) {
  selectToolIndex_ = sender ? sender->index : selectToolIndex_;
  foundation::consoleLog("%s", line);
  if (panelWindow) panelWindow->setIsKeyWindow(false);
  if (DrawTouchPointView* c = screenCanvas()) {
    c->setDoodleType(type);
    c->setIsEarse(false);
    c->setCanDrawLine(true);
    c->setNeedsDisplay();
  }
  if (DrawTouchPointView* c = whiteCanvas()) {
    c->setCanDrawLine(true);
    c->setDoodleType(type);
    c->setIsEarse(false);
    c->setNeedsDisplay();
  }
  resetToolImage();
}

void DrawSettingsWindowController::pencilpanel(HBButton* sender) { selectShapeTool(sender, DoodleTypePen, "画笔"); }
void DrawSettingsWindowController::rectpanel(HBButton* sender) { selectShapeTool(sender, DoodleTypeRect, "画方形"); }
void DrawSettingsWindowController::rondpanel(HBButton* sender) { selectShapeTool(sender, DoodleTypeEllipse, "画圆"); }
void DrawSettingsWindowController::arrowpanel(HBButton* sender) { selectShapeTool(sender, DoodleTypeArrow, "画箭头"); }
void DrawSettingsWindowController::beelinepanel(HBButton* sender) { selectShapeTool(sender, DoodleTypeLine, "直线"); }

void DrawSettingsWindowController::textpanel(HBButton* sender) {
  selectToolIndex_ = sender ? sender->index : kTextIndex;
  foundation::consoleLog("文字");
  if (panelWindow) panelWindow->setIsKeyWindow(true);
  if (DrawTouchPointView* c = screenCanvas()) {
    c->setIsEarse(false);
    c->setCanDrawLine(false);
    c->setDoodleType(DoodleTypeText);
    c->setNeedsDisplay();
  }
  if (DrawTouchPointView* c = whiteCanvas()) {
    c->setIsEarse(false);
    c->setDoodleType(DoodleTypeText);
    c->setCanDrawLine(false);
    c->setNeedsDisplay();
  }
  if (isShowWhite_ && drawWindow) drawWindow->window()->makeKeyAndOrderFront();
  resetToolImage();
}

void DrawSettingsWindowController::erasepanel(HBButton* sender) {
  selectToolIndex_ = sender ? sender->index : kEraseIndex;
  foundation::consoleLog("橡皮擦");
  if (panelWindow) panelWindow->setIsKeyWindow(false);
  if (DrawTouchPointView* c = whiteCanvas()) {
    c->setIsEarse(true);
    c->setNeedsDisplay();
  }
  if (DrawTouchPointView* c = screenCanvas()) {
    c->setIsEarse(true);
    c->setNeedsDisplay();
  }
  resetToolImage();
}

void DrawSettingsWindowController::whitepanel(HBButton*) {
  foundation::consoleLog("白板");
  if (panelWindow) panelWindow->setIsKeyWindow(false);
  if (isShowWhite_) {
    isShowWhite_ = false;
    if (DrawTouchPointView* c = whiteCanvas()) {
      c->setIsEditing(false);
      dropEmptyLastTextBox(*c);
      c->setNeedsDisplay();
    }
    if (panelWindow) panelWindow->setAlphaValue(1);
    if (drawWindow) drawWindow->window()->close();
    applyMouseRule();
  } else {
    isShowWhite_ = true;
    if (panelWindow) panelWindow->setAlphaValue(0);
    if (!drawWindow) {
      drawWindow = std::make_unique<DoodleWhiteWindow>();
      ui::Window* w = drawWindow->window();
      w->setTitle("1111111");
      w->setBackgroundColor(kChrome);
      w->setLevel(ui::WindowLevel::Shielding + 1);
      w->contentView()->setWantsLayer(true);
      w->contentView()->layer()->setBackgroundColor(kChrome);
      w->setMovableByWindowBackground(true);
      w->setTitleVisibility(ui::WindowTitleVisibility::Hidden);
      w->setTitlebarAppearsTransparent(true);
    }
    if (panelWindow) panelWindow->setIgnoresMouseEvents(true);
    drawWindow->window()->setIgnoresMouseEvents(false);
    drawWindow->window()->makeKeyAndOrderFront();
    if (DrawTouchPointView* screen = screenCanvas(); screen && whiteCanvas()) {
      DrawTouchPointView* board = whiteCanvas();
      board->setDoodleType(screen->doodleType());
      board->setFont(font);
      board->setLineWidth(screen->lineWidth);
      board->setLineColor(screen->lineColor);
      board->setCanDrawLine(screen->canDrawLine());
    }
  }
  if (selectToolIndex_ == kCursorIndex) pencilpanel(pencilBtn);
  resetToolImage();
}

void DrawSettingsWindowController::undopanel(HBButton*) {
  foundation::consoleLog("撤销");
  if (panelWindow) panelWindow->setIsKeyWindow(false);
  if (DrawTouchPointView* c = isShowWhite_ ? whiteCanvas() : screenCanvas()) c->revokeScreen();
}

void DrawSettingsWindowController::clearpanel(HBButton*) {
  foundation::consoleLog("清除");
  if (panelWindow) panelWindow->setIsKeyWindow(false);
  if (DrawTouchPointView* c = isShowWhite_ ? whiteCanvas() : screenCanvas()) c->clearScreen();
  if (selectToolIndex_ == kTextIndex) textpanel(textBtn);
}

// ---------------------------------------------------------------- closing

void DrawSettingsWindowController::closeWindow() {
  if (panelWindow) {
    panelWindow->setIgnoresMouseEvents(true);
    panelWindow->close();
  }
  // The whiteboard and the panels work for this palette: they go with it.
  if (drawWindow && drawWindow->isWindowLoaded()) drawWindow->window()->close();
  disconnectPanels();
  closePopovers();
  if (isWindowLoaded()) window()->close();
}

bool DrawSettingsWindowController::windowShouldClose(ui::Window& w) {
  const bool fontPanel = ui::FontPanel::sharedFontPanelExists() && &w == &ui::FontPanel::sharedFontPanel().window();
  const bool colorPanel =
      ui::ColorPanel::sharedColorPanelExists() && &w == &ui::ColorPanel::sharedColorPanel().window();
  if (fontPanel || colorPanel) {
    foundation::consoleLog(fontPanel ? "Font panel closing" : "Color panel closing");
    if (panelWindow) panelWindow->orderFront();
    if (isWindowLoaded()) window()->makeKeyAndOrderFront();
    resetToolImage();
    return true;
  }
  if (panelWindow) {
    panelWindow->setIgnoresMouseEvents(true);
    panelWindow->close();
    releaseLater(std::shared_ptr<FloatPanel>(std::move(panelWindow)));
    drawView = nullptr;
  }
  if (drawWindow && drawWindow->isWindowLoaded()) drawWindow->window()->close();
  disconnectPanels();
  closePopovers();
  AppDelegate* app = AppDelegate::sharedInstance();
  // The shared state is the palette's only owner and this is the palette's own handler: it goes on the next turn.
  if (app->drawWindow.get() == this) releaseLater(std::move(app->drawWindow));
  app->drawWindow.reset();
  return true;
}
