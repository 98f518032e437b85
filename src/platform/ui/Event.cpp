#include "Event.h"

#include <QCursor>
#include <QGuiApplication>

#include "Internal.h"
#include "Screen.h"

namespace ui {

bool Event::isMouseEvent() const {
  switch (type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::MouseMoved:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::MouseEntered:
    case EventType::MouseExited:
    case EventType::ScrollWheel:
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp:
    case EventType::OtherMouseDragged:
      return true;
    default:
      return false;
  }
}

Point Event::mouseLocation() { return Screen::pointFromQt(QCursor::pos()); }

uint64_t Event::pressedMouseButtons() {
  const Qt::MouseButtons b = QGuiApplication::mouseButtons();
  uint64_t out = 0;
  if (b & Qt::LeftButton) out |= 1;
  if (b & Qt::RightButton) out |= 2;
  if (b & Qt::MiddleButton) out |= 4;
  return out;
}

uint64_t Event::currentModifierFlags() {
  return detail::Dispatch::modifiersFromQt(QGuiApplication::queryKeyboardModifiers());
}

}  // namespace ui
