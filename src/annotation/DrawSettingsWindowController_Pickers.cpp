// The palette's width and colour pop-ups, the font and colour panels, and the stored width, colour and font.
#include "annotation/DrawSettingsWindowController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/FontPanel.h"
#include "platform/ui/Layer.h"
#include "state/AppDelegate.h"

namespace {

const ui::Color kPopoverBackground = ui::Color::rgb255(47, 55, 65);

// The palette the shared panels work for while it lives; none once it has let them go.
DrawSettingsWindowController* g_panelsTarget = nullptr;

std::unique_ptr<ui::View> popoverContent(double width) {
  auto v = std::make_unique<ui::View>(ui::Rect(0, 0, width, 60));
  v->setWantsLayer(true);
  v->layer()->setBackgroundColor(kPopoverBackground);
  return v;
}

void closeLater(std::unique_ptr<CustomPopover>& popover) {
  if (!popover) return;
  std::shared_ptr<CustomPopover> p(std::move(popover));
  p->didClose = nullptr;
  p->close();
  // A choice inside the pop-up is still being handled: it goes once the loop turns.
  dispatch::main().async([p] {});
}

}  // namespace

void DrawSettingsWindowController::closePopovers() {
  closeLater(linePopover_);
  linewidthVC_ = nullptr;
  closeLater(colorPopover_);
  colorVC_ = nullptr;
}

void DrawSettingsWindowController::disconnectPanels() {
  if (g_panelsTarget != this) return;
  g_panelsTarget = nullptr;
  ui::FontManager::sharedFontManager().setAction(nullptr);
  if (ui::FontPanel::sharedFontPanelExists()) {
    ui::FontPanel::sharedFontPanel().setDelegate(nullptr);
    ui::FontPanel::sharedFontPanel().close();
  }
  if (ui::ColorPanel::sharedColorPanelExists()) {
    ui::ColorPanel::sharedColorPanel().setAction(nullptr);
    ui::ColorPanel::sharedColorPanel().setDelegate(nullptr);
    ui::ColorPanel::sharedColorPanel().close();
  }
}

// ---------------------------------------------------------------- width

std::unique_ptr<ui::View> DrawSettingsWindowController::makeWidthContent() {
  auto content = popoverContent(200);
  struct Row {
    double y;
    ui::Rect sample;
  } rows[] = {{40, {10, 6.5, 150, 3}}, {25, {10, 5, 150, 6}}, {10, {10, 3.5, 150, 9}}};
  for (int i = 0; i < 3; ++i) {
    auto row = std::make_unique<HBButton>(ui::Rect(15, rows[i].y, 170, 16));
    row->setBordered(false);
    row->setTitle("");
    row->index = i;
    row->setWantsLayer(true);
    row->layer()->setBackgroundColor(ui::Color::clearColor());
    HBButton* raw = row.get();
    row->setAction([this, raw](ui::Control&) { changeLineWidth(raw); });
    auto line = std::make_unique<ui::View>(rows[i].sample);
    line->setWantsLayer(true);
    line->layer()->setBackgroundColor(ui::Color::rgb255(205, 205, 205));
    row->addSubview(std::move(line));
    content->addSubview(std::move(row));
  }
  return content;
}

void DrawSettingsWindowController::linewidthpanel(const ui::Event*) {
  foundation::consoleLog("线宽");
  closeLater(colorPopover_);
  colorVC_ = nullptr;
  if (linePopover_) {
    closeLater(linePopover_);
    linewidthVC_ = nullptr;
    return;
  }
  if (selectToolIndex_ == kCursorIndex)
    pencilpanel(pencilBtn);
  else
    resetToolImage();
  if (selectToolIndex_ == kTextIndex) {
    openFontPanel();
    return;
  }
  auto vc = std::make_unique<PopViewController>();
  vc->setView(makeWidthContent());
  linewidthVC_ = vc.get();
  linePopover_ = std::make_unique<CustomPopover>(ui::Rect(0, 0, 200, 60), std::move(vc));
  linePopover_->didClose = [this](ui::Popover&) {
    dispatch::main().async([weak = ui::Weak<DrawSettingsWindowController>(this)] {
      if (auto* self = weak.get(); self && self->linePopover_ && !self->linePopover_->isShown()) {
        closeLater(self->linePopover_);
        self->linewidthVC_ = nullptr;
      }
    });
  };
  linePopover_->showRelativeToRect(lineWidthBtn->frame(), lineWidthBtn->superview(), ui::RectEdge::MaxY);
}

void DrawSettingsWindowController::changeLineWidth(QVButton* sender) {
  if (panelWindow) panelWindow->setIsKeyWindow(false);
  static constexpr double kWidths[] = {2, 5, 8};
  const double w = kWidths[std::clamp<int64_t>(sender ? sender->index : 0, 0, 2)];
  if (DrawView* host = whiteHost()) {
    host->setLineWidth(w);
    if (DrawTouchPointView* c = host->drawView()) c->setLineWidth(w);
  }
  if (drawView) {
    drawView->setLineWidth(w);
    if (DrawTouchPointView* c = drawView->drawView()) c->setLineWidth(w);
    foundation::UserDefaults::standard().setDouble(drawView->lineWidth, "Linewidth");
  }
  closeLater(linePopover_);
  linewidthVC_ = nullptr;
}

// ---------------------------------------------------------------- colour

std::unique_ptr<ui::View> DrawSettingsWindowController::makeColorContent() {
  auto content = popoverContent(230);
  const std::vector<QColor>& colors = AppDelegate::sharedInstance()->linecolors;
  const int n = static_cast<int>(colors.size() / 2);
  for (int i = 0; i < 2 * n; ++i) {
    const int column = i % n;
    auto swatch = std::make_unique<HBButton>(ui::Rect(15 + 30 * column, i < n ? 30 : 5, 20, 20));
    swatch->setBordered(false);
    swatch->setWantsLayer(true);
    swatch->setTitle("");
    swatch->index = i;
    swatch->layer()->setCornerRadius(10);
    swatch->layer()->setMasksToBounds(true);
    swatch->layer()->setBackgroundColor(ui::Color::fromQColor(colors[i]));
    if (i == 2 * n - 1) {
      swatch->setTextColor(ui::Color::whiteColor());
      swatch->setFont(ui::Font::systemFontOfSize(18));
      swatch->setTitle("...");
      swatch->setTexteEdgeInsets(ui::EdgeInsets{-3, 0, 0, 0});
    }
    QVButton* raw = swatch.get();
    swatch->setAction([this, raw](ui::Control&) { changeLineColor(raw); });
    content->addSubview(std::move(swatch));
  }
  return content;
}

void DrawSettingsWindowController::colorpanel(const ui::Event*) {
  foundation::consoleLog("颜色");
  closeLater(linePopover_);
  linewidthVC_ = nullptr;
  if (colorPopover_) {
    closeLater(colorPopover_);
    colorVC_ = nullptr;
    return;
  }
  auto vc = std::make_unique<PopViewController>();
  vc->setView(makeColorContent());
  colorVC_ = vc.get();
  colorPopover_ = std::make_unique<CustomPopover>(ui::Rect(0, 0, 230, 60), std::move(vc));
  colorPopover_->didClose = [this](ui::Popover&) {
    dispatch::main().async([weak = ui::Weak<DrawSettingsWindowController>(this)] {
      if (auto* self = weak.get(); self && self->colorPopover_ && !self->colorPopover_->isShown()) {
        closeLater(self->colorPopover_);
        self->colorVC_ = nullptr;
      }
    });
  };
  colorPopover_->showRelativeToRect(colorBtn->frame(), colorBtn->superview(), ui::RectEdge::MaxY);
}

void DrawSettingsWindowController::applyLineColor(const ui::Color& c) {
  if (DrawView* host = whiteHost()) {
    host->setLineColor(c);
    if (DrawTouchPointView* canvas = host->drawView()) canvas->setStrokeColor(host->lineColor);
  }
  if (drawView) {
    drawView->setLineColor(c);
    if (DrawTouchPointView* canvas = drawView->drawView()) canvas->setStrokeColor(drawView->lineColor);
  }
}

void DrawSettingsWindowController::changeLineColor(QVButton* sender) {
  const std::vector<QColor>& colors = AppDelegate::sharedInstance()->linecolors;
  const int64_t i = sender ? sender->index : 0;
  if (i < 0 || i >= static_cast<int64_t>(colors.size())) return;
  if (i != static_cast<int64_t>(colors.size()) - 1) {
    applyLineColor(ui::Color::fromQColor(colors[i]));
    closeLater(colorPopover_);
    colorVC_ = nullptr;
    storeLineColor("-[DrawSettingsWindowController changeLineColor:]");
    return;
  }
  closeLater(colorPopover_);
  colorVC_ = nullptr;
  openFontPanel();
}

void DrawSettingsWindowController::storeLineColor(const char* method) {
  if (!drawView || !drawView->lineColor) return;
  const ui::Color& c = *drawView->lineColor;
  foundation::consoleLog("%s", method);
  foundation::PlistDict d;
  d["r"] = static_cast<double>(static_cast<float>(c.redComponent()));
  d["g"] = static_cast<double>(static_cast<float>(c.greenComponent()));
  d["b"] = static_cast<double>(static_cast<float>(c.blueComponent()));
  d["a"] = static_cast<double>(static_cast<float>(c.alphaComponent()));
  foundation::UserDefaults::standard().setObject(foundation::PlistValue(d), "LineColor");
}

// ---------------------------------------------------------------- panels

void DrawSettingsWindowController::openFontPanel() {
  if (selectToolIndex_ == kTextIndex) {
    font = ui::Font::systemFontOfSize(20);
    auto& fm = ui::FontManager::sharedFontManager();
    fm.setSelectedFont(*font);
    fm.setAction([weak = ui::Weak<DrawSettingsWindowController>(this)](ui::FontManager&) {
      if (auto* self = weak.get()) self->changeFont();
    });
    g_panelsTarget = this;
    fm.orderFrontFontPanel();
    ui::FontPanel::sharedFontPanel().setLevel(ui::WindowLevel::Shielding + 4);
    ui::FontPanel::sharedFontPanel().setDelegate(this);
  }
  openColorPanel();
}

void DrawSettingsWindowController::openColorPanel() {
  ui::ColorPanel& panel = ui::ColorPanel::sharedColorPanel();
  panel.setMode(ui::ColorPanelMode::Crayon);
  panel.setLevel(ui::WindowLevel::Shielding + 3);
  panel.setDelegate(this);
  panel.setAction([weak = ui::Weak<DrawSettingsWindowController>(this)](ui::ColorPanel& sender) {
    if (auto* self = weak.get()) self->changeColor(sender.color());
  });
  g_panelsTarget = this;
  panel.orderFront();
}

void DrawSettingsWindowController::changeColor(const ui::Color& picked) {
  // The canvases draw opaque strokes in the panel's colour.
  const ui::Color c = picked;
  applyLineColor(c);
  storeLineColor("-[DrawSettingsWindowController changeColor:]");
  foundation::consoleLog("%s", "-[DrawSettingsWindowController changeColor:]");
}

void DrawSettingsWindowController::changeAttributes(const ui::Color& c) {
  applyLineColor(c);
  storeLineColor("-[DrawSettingsWindowController changeAttributes:]");
  resetToolImage();
}

void DrawSettingsWindowController::changeFont() {
  const ui::Font base = font.value_or(ui::Font::systemFontOfSize(20));
  font = ui::FontManager::sharedFontManager().convertFont(base);
  if (DrawTouchPointView* c = whiteCanvas()) c->setFont(font);
  if (DrawTouchPointView* c = screenCanvas()) c->setFont(font);
  std::string name = font->familyName();
  switch (font->weight()) {
    case ui::FontWeight::Thin: name += "Thin"; break;
    case ui::FontWeight::Light: name += "Light"; break;
    case ui::FontWeight::Medium: name += "Medium"; break;
    case ui::FontWeight::Bold: name += "Bold"; break;
    default: break;
  }
  auto& defaults = foundation::UserDefaults::standard();
  defaults.setString(name, "DrawTextFontName");
  const DrawTouchPointView* screen = screenCanvas();
  defaults.setFloat(static_cast<float>(screen && screen->font ? screen->font->pointSize() : font->pointSize()),
                    "DrawTextFontSize");
  foundation::consoleLog("%s", "-[DrawSettingsWindowController changeFont:]");
  foundation::consoleLog("pointSize：%f ，fontName : %s , familyName : %s", font->pointSize(), name.c_str(),
                         font->familyName().c_str());
}
