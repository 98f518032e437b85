#include "PWLabel.h"

#include "kit/KitSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"

using namespace ui;

Rect PWCenterYTextFieldCell::drawingRectForBounds(const Rect& bounds) const {
  Rect d = TextFieldCell::drawingRectForBounds(bounds);
  const double h = cellSizeForBounds(bounds).height;
  if (d.size.height > h) {
    // The y is set to this value, not moved by it.
    d.origin.y = (d.size.height - h) / 2;
    d.size.height = h;
  }
  return d;
}

PWLabel::PWLabel() : TextField(Rect()) { initView(); }
PWLabel::PWLabel(const Rect& frame) : TextField(frame) { initView(); }
PWLabel::PWLabel(const Coder& coder) : TextField(coder) { initView(); }

PWLabel::~PWLabel() {
  clearLifeToken();
  removeLocalMonitor();
}

void PWLabel::initView() {
  auto cell = std::make_unique<PWCenterYTextFieldCell>();
  fieldCell_ = cell.get();
  setCell(std::move(cell));
}

void PWLabel::layout() {
  TextField::layout();
  customizeCursorColor(Color::whiteColor());
}

void PWLabel::customizeCursorColor(const Color& color) {
  if (Window* w = window()) w->fieldEditor(true)->setInsertionPointColor(color);
}

bool PWLabel::becomeFirstResponder() {
  addLocalMonitor();
  return TextField::becomeFirstResponder();
}

void PWLabel::mouseDown(const Event& e) {
  Weak<PWLabel> self(this);
  if (mDelegate) mDelegate->labelMouseDownInView(*this, e);
  if (self) TextField::mouseDown(e);
}

void PWLabel::addLocalMonitor() {
  if (eventMonitor) return;
  Weak<PWLabel> weak(this);
  eventMonitor = Event::addLocalMonitorForEventsMatchingMask(
      EventMaskBit::LeftMouseDown | EventMaskBit::RightMouseDown, [weak](const Event& e) -> const Event* {
        PWLabel* label = weak.get();
        Application* app = Application::shared();
        Window* key = app ? app->keyWindow() : nullptr;
        if (!label || !key) return &e;
        View* content = key->contentView();
        const Point p = content->convertPoint(e.locationInWindow, nullptr);
        // A click on the stepper beside the label keeps the edit going.
        if (View* superview = label->superview()) {
          Stepper* stepper = nullptr;
          for (View* v : superview->subviews())
            if (auto* s = dynamic_cast<Stepper*>(v)) stepper = s;
          if (stepper) {
            const Rect r = stepper->convertRectToView(stepper->bounds(), content);
            if (r.size.width > 0 && r.containsPoint(p, true)) return &e;
          }
        }
        if (label->convertRectToView(label->bounds(), content).containsPoint(p, true)) return &e;
        if (label->mDelegate) label->mDelegate->labelMouseDownOutView(*label, e);
        if (!weak) return &e;
        if (Window* main = app->mainWindow() ? app->mainWindow() : key) main->makeFirstResponder(nullptr);
        if (PWLabel* l = weak.get()) l->removeLocalMonitor();
        return &e;
      });
}

void PWLabel::removeLocalMonitor() {
  if (!eventMonitor) return;
  Event::removeMonitor(eventMonitor);
  eventMonitor = 0;
}

void PWLabel::drawRect(const Rect& dirtyRect, GraphicsContext& ctx) {
  TextField::drawRect(dirtyRect, ctx);
  kit::trace(__func__, __LINE__);
}
