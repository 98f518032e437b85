#include "CustomPopover.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

using namespace ui;

CustomPopover::CustomPopover(std::unique_ptr<ViewController> controller) {
  behavior = PopoverBehavior::Transient;
  setContentViewController(std::move(controller));
}

CustomPopover::CustomPopover(const Rect& frame, std::unique_ptr<ViewController> controller)
    : CustomPopover(std::move(controller)) {
  setContentSize(frame.size);
}

void CustomPopover::showRelativeToRect(const Rect& rect, View* view, RectEdge edge) {
  Popover::showRelativeToRect(rect, view, edge);
  if (!contentViewController()) return;
  if (View* frame = contentViewController()->view()->superview()) {
    frame->setWantsLayer(true);
    frame->layer()->setBackgroundColor(frameColor());
  }
}

void PopViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  if (View* superview = view()->superview()) superview->layer()->setBackgroundColor(CustomPopover::frameColor());
}

void PopViewController::quit() {
  if (Window* w = view()->window()) w->close();
  if (Application* app = Application::shared()) app->stopModal();
}
