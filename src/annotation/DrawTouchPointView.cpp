#include "annotation/DrawTouchPointView.h"

#include <QPainter>
#include <QWidget>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace {

// Pixels at least this opaque count as drawn: what a see-through window without a compositing manager shows.
constexpr int kDrawnAlpha = 96;

ui::Rect segmentBounds(ui::Point a, ui::Point b, double width) {
  const double grow = 5 * std::max(width, 0.1) + 2;
  const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return ui::Rect(x0 - grow, y0 - grow, std::fabs(a.x - b.x) + 2 * grow, std::fabs(a.y - b.y) + 2 * grow);
}

}  // namespace

DrawTouchPointView::DrawTouchPointView(const ui::Rect& frame) : ui::View(frame) {
  setWantsLayer(true);
  layer()->setBackgroundColor(ui::Color::cyanColor().colorWithAlphaComponent(0));
}

DrawTouchPointView::~DrawTouchPointView() {
  clearLifeToken();
  foundation::consoleLog("%s", "-[DrawTouchPointView dealloc]");
  for (auto* list : {&actionStroks, &redoActionStroks})
    for (const DrawItem& item : *list)
      if (item.textBox) item.textBox->setDelegate(nullptr);
  for (const auto& box : hiddenBoxes_) box->setDelegate(nullptr);
}

bool DrawTouchPointView::isClear(const ui::OptionalColor& c) const { return c && *c == ui::Color::clearColor(); }

// ---------------------------------------------------------------- mouse

void DrawTouchPointView::mouseDown(const ui::Event& e) {
  isEditing = true;
  const ui::Point p = convertPointFromView(e.locationInWindow, nullptr);
  if (canDrawLine_) {
    touchupCurrentPoint_ = ui::Point{};
    if (doodleType_ == DoodleTypeText) return;
    auto stroke = std::make_shared<DWStroke>();
    stroke->filletWidth = 5;
    stroke->blendMode = isEarse_ ? kBlendModeDestinationIn : kBlendModeNormal;
    stroke->strokeWidth = lineWidth;
    stroke->lineColor = isEarse_ ? ui::Color::clearColor() : lineColor.value_or(ui::Color::clearColor());
    stroke->doodleType = doodleType_;
    currentStroke_ = stroke;
    currentPath_ = &stroke->path;
    actionStroks.push_back(DrawItem{stroke, nullptr});
    if (doodleType_ == DoodleTypePen) {
      currentPath_->moveTo(p.x, p.y);
    } else {
      stroke->beganPoint = p;
      stroke->endPoint = p;
    }
    setNeedsDisplayInRect(segmentBounds(p, p, lineWidth));
    return;
  }
  touchupCurrentPoint_ = p;
  if (doodleType_ == DoodleTypeText) {
    commitOpenTextBox();
    leaveFirstResponder();
    addText(p);
  }
}

void DrawTouchPointView::mouseDragged(const ui::Event& e) {
  if (!canDrawLine_) return;
  foundation::consoleLog("_canDrawLine:%d", canDrawLine_ ? 1 : 0);
  const ui::Point p = convertPointFromView(e.locationInWindow, nullptr);
  if (doodleType_ != DoodleTypeText && currentStroke_) {
    if (doodleType_ == DoodleTypePen && currentPath_) {
      const QPointF last = currentPath_->currentPosition();
      currentPath_->lineTo(p.x, p.y);
      setNeedsDisplayInRect(segmentBounds({last.x(), last.y()}, p, currentStroke_->strokeWidth));
    } else {
      const ui::Rect before = currentStroke_->drawnBounds();
      currentStroke_->endPoint = p;
      setNeedsDisplayInRect(before.unionWith(currentStroke_->drawnBounds()));
    }
  }
  foundation::consoleLog("_doodleType:%ld", static_cast<long>(doodleType_));
}

void DrawTouchPointView::mouseUp(const ui::Event&) {
  if (delegate) delegate->drawCallback(*this);
}

// ---------------------------------------------------------------- tools and modes

void DrawTouchPointView::leaveFirstResponder() {
  if (ui::Window* w = window()) w->makeFirstResponder(nullptr);
}

bool DrawTouchPointView::commitOpenTextBox() {
  if (actionStroks.empty() || !actionStroks.back().isTextBox()) return false;
  std::shared_ptr<ui::TextField> box = actionStroks.back().textBox;
  // The text being typed reaches the box before it is read.
  if (box->currentEditor()) leaveFirstResponder();
  box->layer()->setBorderWidth(0);
  box->setHidden(true);
  box->setEditable(false);
  if (box->stringValue().empty()) {
    hiddenBoxes_.push_back(box);
    actionStroks.pop_back();
  }
  setNeedsDisplayInRect(box->frame().insetBy(-2, -2));
  return true;
}

void DrawTouchPointView::setDoodleType(int64_t type) {
  doodleType_ = type;
  isEarse_ = false;
  if (type == DoodleTypeText) {
    canDrawLine_ = false;
    if (isClear(lineColor)) lineColor = ui::Color::redColor();
    return;
  }
  commitOpenTextBox();
  setNeedsDisplay();
  leaveFirstResponder();
  canDrawLine_ = true;
}

void DrawTouchPointView::setCanDrawLine(bool canDrawLine) {
  canDrawLine_ = canDrawLine;
  if (!canDrawLine) return;
  isEditing = false;
  if (commitOpenTextBox()) leaveFirstResponder();
}

void DrawTouchPointView::setIsEarse(bool isEarse) {
  if (isEarse) {
    // The pen is saved once, when the eraser takes over from it: a second call must not save the eraser's 20.
    if (!penSaved_) {
      oldLineWidth_ = static_cast<float>(lineWidth);
      oldLineColor_ = lineColor;
      penSaved_ = true;
    }
    if (doodleType_ == DoodleTypeText && commitOpenTextBox()) leaveFirstResponder();
    doodleType_ = DoodleTypePen;
    lineWidth = 20;
    canDrawLine_ = true;
  } else if (penSaved_) {
    lineWidth = oldLineWidth_;
    if (!colorJustSet_) lineColor = oldLineColor_;
    penSaved_ = false;
  }
  isEarse_ = isEarse;
}

void DrawTouchPointView::eraseSreen() {
  doodleType_ = DoodleTypePen;
  setIsEarse(true);
}

void DrawTouchPointView::setStrokeColor(const ui::OptionalColor& color) {
  lineColor = color;
  colorJustSet_ = true;
  setIsEarse(isClear(color));
  colorJustSet_ = false;
  setNeedsDisplay();
}

// ---------------------------------------------------------------- undo, redo, clear

void DrawTouchPointView::takeOutOfCanvas(const DrawItem& item) {
  if (item.textBox) {
    if (item.textBox->currentEditor()) leaveFirstResponder();
    item.textBox->removeFromSuperview();
  }
}

void DrawTouchPointView::revokeScreen() {
  isEarse_ = false;
  isEditing = false;
  if (!actionStroks.empty()) {
    DrawItem item = actionStroks.back();
    redoActionStroks.push_back(item);
    takeOutOfCanvas(item);
    actionStroks.pop_back();
    if (item.stroke == currentStroke_) {
      currentStroke_.reset();
      currentPath_ = nullptr;
    }
  }
  setNeedsDisplay();
}

void DrawTouchPointView::undoRevokeScreen() {
  isEditing = false;
  if (redoActionStroks.empty()) return;
  DrawItem item = redoActionStroks.back();
  actionStroks.push_back(item);
  if (item.textBox) addSubview(item.textBox.get());
  redoActionStroks.pop_back();
  setNeedsDisplay();
}

void DrawTouchPointView::clearScreen() {
  isEarse_ = false;
  isEditing = false;
  while (!actionStroks.empty()) {
    takeOutOfCanvas(actionStroks.back());
    actionStroks.pop_back();
  }
  currentStroke_.reset();
  currentPath_ = nullptr;
  setNeedsDisplay();
}

// ---------------------------------------------------------------- text boxes

void DrawTouchPointView::addText(ui::Point p) {
  if (!font) font = ui::Font::systemFontOfSize(20);
  auto box = std::make_shared<ui::TextField>(ui::Rect(p.x, p.y - 10, 120, font->pointSize()));
  box->setBackgroundColor(ui::Color::clearColor());
  box->setWantsLayer(true);
  box->layer()->setBackgroundColor(ui::Color::clearColor());
  box->setDrawsBackground(true);
  box->setAlignment(ui::TextAlignment::Left);
  box->setFont(*font);
  box->setTextColor(lineColor);
  box->layer()->setBorderColor(lineColor.value_or(ui::Color::clearColor()));
  box->layer()->setBorderWidth(1);
  box->setBordered(false);
  box->setBezeled(false);
  box->setEnabled(true);
  box->setEditable(true);
  box->setSelectable(true);
  box->setAlphaValue(1);
  box->setDelegate(this);
  addSubview(box.get());
  actionStroks.push_back(DrawItem{nullptr, box});
  if (ui::Window* w = window()) {
    if (!w->isKeyWindow() && w->canBecomeKeyWindow()) w->makeKeyWindow();
    w->makeFirstResponder(box.get());
  }
  textbordpath = ui::BezierPath::bezierPathWithRect(box->frame().insetBy(-2, -2));
  setNeedsDisplay();
}

void DrawTouchPointView::controlTextDidChange(ui::TextField& field) {
  const ui::Rect before = field.frame();
  field.sizeToFit();
  foundation::consoleLog("text:%s", field.stringValue().c_str());
  setNeedsDisplayInRect(before.unionWith(field.frame()).insetBy(-2, -2));
}

void DrawTouchPointView::controlTextDidBeginEditing(ui::TextField&) {
  foundation::consoleLog("%s", "-[DrawTouchPointView controlTextDidBeginEditing:]");
}

QPainterPath DrawTouchPointView::pathRefFromText(const std::string& text, const ui::Color&, const ui::Font& font) {
  QPainterPath path;
  path.addText(0, 0, font.toQFont(), QString::fromStdString(text));
  return path;
}

// ---------------------------------------------------------------- drawing

void DrawTouchPointView::paintLayer(const ui::Rect& dirty) {
  QPainter p(&layer_);
  const double dpr = layer_.devicePixelRatio();
  const double h = frame().size.height;
  const QRectF logical(dirty.minX(), h - dirty.maxY(), dirty.width(), dirty.height());
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(logical, Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setClipRect(logical);
  (void)dpr;
  ui::GraphicsContext g(p, h, false);
  for (size_t i = 0; i < actionStroks.size(); ++i) {
    const DrawItem& item = actionStroks[i];
    if (item.stroke) {
      if (!item.stroke->drawnBounds().intersects(dirty)) continue;
      foundation::consoleLog("=========================================%d", static_cast<int>(i));
      item.stroke->strokeWithContext(g);
      continue;
    }
    ui::TextField& box = *item.textBox;
    if (!box.isHidden()) continue;
    foundation::consoleLog("=========================================%d", static_cast<int>(i));
    box.sizeToFit();
    ui::Rect f = box.frame();
    f.size.width = std::max(120.0, f.size.width);
    box.setFrame(f);
    const std::string text = box.stringValue();
    foundation::consoleLog("{{%g, %g}, {%g, %g}},text:%s", f.origin.x, f.origin.y, f.size.width, f.size.height,
                           text.c_str());
    const ui::Font font = box.font();
    ui::Color color = box.textColor().value_or(ui::Color::redColor());
    if (isClear(lineColor))
      color = ui::Color::redColor();
    else
      foundation::consoleLog("11111111:%f", font.pointSize());
    DWStroke record;
    record.filletWidth = 5;
    record.path = pathRefFromText(text, color, font);
    record.blendMode = kBlendModeNormal;
    record.strokeWidth = 1;
    record.lineColor = color;
    record.doodleType = DoodleTypeText;
    record.strokeWithContext(g);
    ui::TextAttributes attrs;
    attrs.font = font;
    attrs.foregroundColor = color;
    g.drawText(ui::AttributedString(text, attrs), f, font, color);
  }
}

void DrawTouchPointView::drawRect(const ui::Rect& dirtyRect, ui::GraphicsContext& ctx) {
  const double dpr = widget() ? widget()->devicePixelRatioF() : 1.0;
  const QSize px(static_cast<int>(std::ceil(frame().size.width * dpr)),
                 static_cast<int>(std::ceil(frame().size.height * dpr)));
  if (px.isEmpty()) return;
  if (layer_.size() != px || layer_.devicePixelRatio() != dpr) {
    layer_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
    layer_.setDevicePixelRatio(dpr);
    layer_.fill(Qt::transparent);
    drawnRegion_ = QRegion();
  }
  const double h = frame().size.height;
  const ui::Rect dirty = dirtyRect.intersection(bounds());
  if (dirty.isEmpty()) return;
  const QRect pixels = QRectF(dirty.minX() * dpr, (h - dirty.maxY()) * dpr, dirty.width() * dpr, dirty.height() * dpr)
                           .toAlignedRect()
                           .intersected(layer_.rect());
  const ui::Rect aligned(pixels.x() / dpr, h - (pixels.y() + pixels.height()) / dpr, pixels.width() / dpr,
                         pixels.height() / dpr);
  paintLayer(aligned);
  QPainter& p = ctx.painter();
  p.save();
  p.resetTransform();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.drawImage(QRectF(pixels.x() / dpr, pixels.y() / dpr, pixels.width() / dpr, pixels.height() / dpr), layer_,
              QRectF(pixels));
  p.restore();
  updateDrawnRegion(pixels);
}

void DrawTouchPointView::updateDrawnRegion(const QRect& pixels) {
  if (!drawnRegionChanged) return;
  std::vector<QRect> runs;
  for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(layer_.constScanLine(y));
    int start = -1;
    for (int x = pixels.left(); x <= pixels.right() + 1; ++x) {
      const bool drawn = x <= pixels.right() && qAlpha(line[x]) >= kDrawnAlpha;
      if (drawn && start < 0) start = x;
      if (!drawn && start >= 0) {
        runs.emplace_back(start, y, x - start, 1);
        start = -1;
      }
    }
  }
  QRegion inside;
  inside.setRects(runs.data(), static_cast<int>(runs.size()));
  const QRegion next = drawnRegion_.subtracted(QRegion(pixels)).united(inside);
  if (next == drawnRegion_) return;
  drawnRegion_ = next;
  drawnRegionChanged(*this);
}

QImage DrawTouchPointView::snapsHotView() {
  QImage image(static_cast<int>(frame().size.width), static_cast<int>(frame().size.height),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (widget()) widget()->render(&image);
  return image;
}
