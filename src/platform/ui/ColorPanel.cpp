#include "ColorPanel.h"

#include <QColorDialog>

#include "NativeHostView.h"
#include "Window.h"

namespace ui {
namespace {

ColorPanel* g_panel = nullptr;
Weak<ColorWell> g_activeWell;

}  // namespace

ColorPanel& ColorPanel::sharedColorPanel() {
  if (!g_panel) g_panel = new ColorPanel();
  return *g_panel;
}

bool ColorPanel::sharedColorPanelExists() { return g_panel != nullptr; }

ColorPanel::ColorPanel() = default;
ColorPanel::~ColorPanel() = default;

Panel& ColorPanel::window() {
  dialog();
  return *panel_;
}

QColorDialog* ColorPanel::dialog() {
  if (!dialog_) {
    dialog_ = new QColorDialog();
    dialog_->setWindowFlags(Qt::Widget);
    dialog_->setOption(QColorDialog::NoButtons, true);
    dialog_->setOption(QColorDialog::ShowAlphaChannel, showsAlpha_);
    dialog_->setOption(QColorDialog::DontUseNativeDialog, true);
    dialog_->setCurrentColor(color_.toQColor());
    QObject::connect(dialog_, &QColorDialog::currentColorChanged, [this](const QColor& c) {
      if (!updating_) userPickedColor(Color::fromQColor(c));
    });
    const QSize size = dialog_->sizeHint();
    panel_ = std::make_unique<Panel>(Rect(0, 0, size.width(), size.height()),
                                     WindowStyleMask::Titled | WindowStyleMask::Closable | WindowStyleMask::UtilityWindow);
    panel_->setTitle("Colors");
    panel_->setFloatingPanel(true);
    auto host = std::make_unique<detail::NativeHostView>(Rect(0, 0, size.width(), size.height()));
    host->setAutoresizingMask(AutoresizingMask::WidthSizable | AutoresizingMask::HeightSizable);
    host->setHostedWidget(dialog_);  // the host's widget owns the picker from here on
    panel_->setContentView(std::move(host));
    panel_->center();
  }
  return dialog_;
}

int ColorPanel::level() const { return panel_ ? panel_->level() : WindowLevel::Floating; }

void ColorPanel::setLevel(int level) { window().setLevel(level); }

void ColorPanel::setDelegate(WindowDelegate* d) { window().setDelegate(d); }

void ColorPanel::setColor(const Color& c) {
  color_ = c;
  if (dialog_) {
    updating_ = true;
    dialog_->setCurrentColor(c.toQColor());
    updating_ = false;
  }
}

void ColorPanel::setShowsAlpha(bool s) {
  showsAlpha_ = s;
  if (dialog_) dialog_->setOption(QColorDialog::ShowAlphaChannel, s);
}

void ColorPanel::orderFront() {
  dialog();
  panel_->orderFront();
}

void ColorPanel::close() {
  if (panel_) panel_->close();
}

bool ColorPanel::isVisible() const { return panel_ && panel_->isVisible(); }

void ColorPanel::userPickedColor(const Color& c) {
  color_ = c;
  if (dialog_ && Color::fromQColor(dialog_->currentColor()) != c) {
    updating_ = true;
    dialog_->setCurrentColor(c.toQColor());
    updating_ = false;
  }
  if (ColorWell* w = g_activeWell.get()) {
    w->setColor(c);
    w->sendAction();
  }
  if (action_) {
    auto a = action_;
    a(*this);
  }
}

// ---------------------------------------------------------------- ColorWell

ColorWell::ColorWell(const Rect& frame) : Control(frame) {}
ColorWell::ColorWell(const Coder& coder) : Control(coder) {}

ColorWell::~ColorWell() {
  clearLifeToken();
}

void ColorWell::setColor(const Color& c) {
  color_ = c;
  setNeedsDisplay();
}

void ColorWell::setBordered(bool b) {
  bordered_ = b;
  setNeedsDisplay();
}

void ColorWell::activate(bool) {
  if (ColorWell* old = g_activeWell.get(); old && old != this) old->deactivate();
  active_ = true;
  g_activeWell.reset(this);
  ColorPanel& panel = ColorPanel::sharedColorPanel();
  panel.setColor(color_);
  panel.orderFront();
  setNeedsDisplay();
}

void ColorWell::deactivate() {
  active_ = false;
  if (g_activeWell.get() == this) g_activeWell.reset(nullptr);
  setNeedsDisplay();
}

void ColorWell::mouseDown(const Event& e) {
  if (!isEnabled()) return;
  Window* w = window();
  if (!w) return;
  Weak<ColorWell> self(this);
  const Event up = w->trackMouse(e, {});
  if (!self) return;
  if (!mouseInRect(convertPointFromView(up.locationInWindow, nullptr), bounds())) return;
  if (active_)
    deactivate();
  else
    activate(true);
}

void ColorWell::drawRect(const Rect&, GraphicsContext& ctx) {
  const Rect b = bounds();
  Rect swatch = b;
  if (bordered_) {
    BezierPath frame = BezierPath::bezierPathWithRoundedRect(b.insetBy(0.5, 0.5), 3, 3);
    ctx.fillPath(frame, active_ ? Color(0.75, 0.75, 0.78) : Color(0.92, 0.92, 0.92));
    frame.lineWidth = 1;
    ctx.strokePath(frame, Color(0, 0, 0, 0.3));
    swatch = b.insetBy(4, 4);
  }
  if (color_.alphaComponent() < 1) {
    // A checkerboard shows through a translucent colour.
    const double s = 4;
    for (double y = swatch.minY(); y < swatch.maxY(); y += s)
      for (double x = swatch.minX(); x < swatch.maxX(); x += s)
        if ((static_cast<int>((x - swatch.minX()) / s) + static_cast<int>((y - swatch.minY()) / s)) % 2)
          ctx.fillRect(Rect(x, y, std::min(s, swatch.maxX() - x), std::min(s, swatch.maxY() - y)), Color(0.8, 0.8, 0.8));
  }
  ctx.fillRect(swatch, color_);
  if (!isEnabled()) ctx.fillRect(b, Color(1, 1, 1, 0.5));
}

}  // namespace ui
