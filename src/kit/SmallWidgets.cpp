#include "SmallWidgets.h"

#include "kit/KitSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

using namespace ui;

void RDTextField::drawRect(const Rect&, GraphicsContext& ctx) {
  BezierPath path = BezierPath::bezierPathWithRect(bounds());
  path.lineWidth = 2;
  ctx.fillPath(path, Color::colorWithCalibratedWhite(0.0, 0.394));
  ctx.strokePath(path, borderColor.value_or(Color::colorWithCalibratedWhite(1.0, 0.394)));
  FieldEditor* editor = currentEditor();
  Window* w = window();
  Application* app = Application::shared();
  if (editor && w && w->firstResponder() == editor && app && app->isActive()) {
    ctx.drawFocusRing(path);
    return;
  }
  const Rect r = bounds().insetBy(2, 0);
  ctx.drawText(attributedStringValue(), r, font(), textColor().value_or(Color::controlTextColor()), alignment());
}

void NSPointingHandButton::resetCursorRects() {
  Button::resetCursorRects();
  addCursorRect(bounds(), Cursor::pointingHandCursor());
}

void MyTableRowView::drawSelectionInRect(const Rect& dirtyRect, GraphicsContext& ctx) {
  TableRowView::drawSelectionInRect(dirtyRect, ctx);
  ctx.fillRect(dirtyRect, Color::rgb255(23, 52, 216));
}

void MyTableRowView::drawRect(const Rect& dirtyRect, GraphicsContext& ctx) {
  TableRowView::drawRect(dirtyRect, ctx);
  if (!isSelected()) ctx.fillRect(bounds(), row % 2 == 0 ? Color::rgb255(47, 55, 65) : Color::rgb255(27, 25, 34));
}

Button* CustomStatusBarView::pauseOrReuseBtn() { return dynamic_cast<Button*>(viewWithTag(10)); }
Button* CustomStatusBarView::stopBtn() { return dynamic_cast<Button*>(viewWithTag(20)); }
TextField* CustomStatusBarView::timeField() { return dynamic_cast<TextField*>(viewWithTag(30)); }
Button* CustomStatusBarView::menuBtn() { return dynamic_cast<Button*>(viewWithTag(40)); }

void CustomStatusBarView::drawRect(const Rect& dirtyRect, GraphicsContext& ctx) {
  View::drawRect(dirtyRect, ctx);
  kit::trace(__func__, __LINE__);
}

void AlertWindowController::loadWindow() {
  // The layout: a small titled window with one button that closes it.
  auto w = std::make_unique<Window>(Rect(0, 0, 320, 140), WindowStyleMask::Titled | WindowStyleMask::Closable);
  w->setBackgroundColor(Color::rgb255(47, 55, 65));
  auto ok = std::make_unique<Button>(Rect(120, 16, 80, 28));
  ok->setTitle(kit::localizedString("OK"));
  Weak<Responder> self(this);
  ok->setAction([self](Control& sender) {
    if (auto* c = static_cast<AlertWindowController*>(self.get())) c->btnClicked(&sender);
  });
  w->contentView()->addSubview(std::move(ok));
  setWindow(std::move(w));
}

void AlertWindowController::windowDidLoad() {
  WindowController::windowDidLoad();
  Window* w = window();
  w->center();
  View* frameView = w->contentView()->superview();
  const Rect f = frameView->frame();
  auto label = std::make_unique<TextField>(Rect(0, f.size.height - 30, f.size.width, 25));
  label->setDrawsBackground(false);
  label->setBackgroundColor(Color::clearColor());
  label->setTextColor(Color::whiteColor());
  label->setAlignment(TextAlignment::Center);
  label->setFont(Font::systemFontOfSize(16));
  label->setEditable(false);
  label->setBordered(false);
  label->setStringValue(kit::localizedString("友情提示"));
  titleLabel_ = frameView->addSubview(std::move(label), WindowOrderingMode::Below, nullptr);
  w->setMovableByWindowBackground(true);
  w->setTitleVisibility(WindowTitleVisibility::Hidden);
  w->setTitlebarAppearsTransparent(true);
}

void AlertWindowController::btnClicked(Control*) { close(); }
