#include "annotation/DrawView.h"

#include "platform/foundation/Log.h"

DrawView::DrawView(const ui::Rect& frame) : ui::ImageView(frame) { addControl(); }

DrawView::DrawView(const ui::Coder& coder) : ui::ImageView(coder) {
  addControl();
  isCallback = false;
}

DrawView::~DrawView() {
  clearLifeToken();
  foundation::consoleLog("%s", "-[DrawView dealloc]");
  if (DrawTouchPointView* canvas = drawView_.get()) canvas->delegate = nullptr;
}

std::unique_ptr<DrawView> DrawView::initWithImage(const ui::Image& image, const ui::Rect& frame, double width,
                                                  const ui::Color& color) {
  auto host = std::make_unique<DrawView>(frame);
  host->setFrame(frame);
  host->setImage(image);
  host->setLineColor(color);
  host->setLineWidth(width);
  return host;
}

void DrawView::addControl() {
  auto canvas = std::make_unique<DrawTouchPointView>(bounds());
  canvas->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
  drawView_.reset(canvas.get());
  if (lineWidth == 0) lineWidth = 2;
  canvas->setCanDrawLine(true);
  canvas->delegate = this;
  canvas->setStrokeColor(ui::Color::redColor());
  canvas->setStrokeWidth(3);
  addSubview(std::move(canvas));
}

void DrawView::setDoodleType(int64_t type) {
  doodleType = type;
  if (DrawTouchPointView* c = drawView()) c->setDoodleType(type);
}

void DrawView::setLineColor(const ui::OptionalColor& c) {
  lineColor = c;
  setStrokeColor(c);
}

void DrawView::setStrokeColor(const ui::OptionalColor& c) {
  strokeColor = c;
  if (DrawTouchPointView* canvas = drawView()) canvas->setStrokeColor(c);
}

void DrawView::setLineWidth(double w) {
  lineWidth = w;
  setStrokeWidth(w);
}

void DrawView::setStrokeWidth(double w) {
  if (DrawTouchPointView* c = drawView()) c->setStrokeWidth(w);
}

void DrawView::clearScreen() {
  if (DrawTouchPointView* c = drawView()) c->clearScreen();
}

void DrawView::revokeScreen() {
  if (DrawTouchPointView* c = drawView()) c->revokeScreen();
}

void DrawView::undoRevokeScreen() {
  if (DrawTouchPointView* c = drawView()) c->undoRevokeScreen();
}

void DrawView::eraseSreen() {
  if (DrawTouchPointView* c = drawView()) c->eraseSreen();
}

bool DrawView::isHasContent() const {
  if (DrawTouchPointView* c = drawView())
    for (const DrawItem& item : c->actionStroks)
      if (item.stroke && !(item.stroke->lineColor == ui::Color::clearColor())) return true;
  return false;
}

void DrawView::drawCallback(DrawTouchPointView&) {
  if (delegate) delegate->drawCallback(*this);
}
