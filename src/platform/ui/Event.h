#pragma once
// Input events as the design sees them: mouse locations in window coordinates (origin bottom left of the window's
// content), key codes of the design's table (KeyCodes.h), modifier flags of the design's bit values.
#include <cstdint>
#include <functional>
#include <string>

#include "Geometry.h"

namespace ui {

class Window;
class TrackingArea;

enum class EventType {
  None = 0,
  LeftMouseDown = 1,
  LeftMouseUp = 2,
  RightMouseDown = 3,
  RightMouseUp = 4,
  MouseMoved = 5,
  LeftMouseDragged = 6,
  RightMouseDragged = 7,
  MouseEntered = 8,
  MouseExited = 9,
  KeyDown = 10,
  KeyUp = 11,
  FlagsChanged = 12,
  ScrollWheel = 22,
  OtherMouseDown = 25,
  OtherMouseUp = 26,
  OtherMouseDragged = 27,
};

using EventMask = uint64_t;
constexpr EventMask eventMaskFromType(EventType t) { return EventMask(1) << static_cast<int>(t); }
namespace EventMaskBit {
constexpr EventMask LeftMouseDown = eventMaskFromType(EventType::LeftMouseDown);
constexpr EventMask LeftMouseUp = eventMaskFromType(EventType::LeftMouseUp);
constexpr EventMask RightMouseDown = eventMaskFromType(EventType::RightMouseDown);
constexpr EventMask RightMouseUp = eventMaskFromType(EventType::RightMouseUp);
constexpr EventMask MouseMoved = eventMaskFromType(EventType::MouseMoved);
constexpr EventMask LeftMouseDragged = eventMaskFromType(EventType::LeftMouseDragged);
constexpr EventMask RightMouseDragged = eventMaskFromType(EventType::RightMouseDragged);
constexpr EventMask MouseEntered = eventMaskFromType(EventType::MouseEntered);
constexpr EventMask MouseExited = eventMaskFromType(EventType::MouseExited);
constexpr EventMask KeyDown = eventMaskFromType(EventType::KeyDown);
constexpr EventMask KeyUp = eventMaskFromType(EventType::KeyUp);
constexpr EventMask FlagsChanged = eventMaskFromType(EventType::FlagsChanged);
constexpr EventMask ScrollWheel = eventMaskFromType(EventType::ScrollWheel);
constexpr EventMask OtherMouseDown = eventMaskFromType(EventType::OtherMouseDown);
constexpr EventMask Any = ~EventMask(0);
}  // namespace EventMaskBit

// Modifier flags. On Linux the Ctrl key plays the design's Command role; the Super key is reported as Control.
namespace ModifierFlag {
constexpr uint64_t CapsLock = 1 << 16;
constexpr uint64_t Shift = 1 << 17;
constexpr uint64_t Control = 1 << 18;
constexpr uint64_t Option = 1 << 19;
constexpr uint64_t Command = 1 << 20;
constexpr uint64_t NumericPad = 1 << 21;
constexpr uint64_t Help = 1 << 22;
constexpr uint64_t Function = 1 << 23;
constexpr uint64_t DeviceIndependentFlagsMask = 0xffff0000ULL;
}  // namespace ModifierFlag

class Event {
 public:
  EventType type = EventType::None;
  Point locationInWindow;   // window coordinates; global screen coordinates for an event of no window
  Window* window = nullptr;  // the window the event belongs to, none for global events
  uint64_t modifierFlags = 0;
  double timestamp = 0;  // seconds
  // The X server's time stamp (milliseconds) where the event came from the display, else 0. One key press seen
  // by both the local and the global monitors carries the same stamp and key code on both ways.
  uint32_t serverTime = 0;
  // Mouse
  int clickCount = 0;
  int buttonNumber = 0;  // 0 left, 1 right, 2 middle
  double deltaX = 0, deltaY = 0;
  TrackingArea* trackingArea = nullptr;  // entered / exited events
  // Keys
  uint16_t keyCode = 0;
  uint32_t nativeKeyCode = 0;  // the X key code where known
  std::string characters;
  std::string charactersIgnoringModifiers;
  bool isARepeat = false;

  bool isMouseEvent() const;
  bool isKeyEvent() const { return type == EventType::KeyDown || type == EventType::KeyUp; }

  // The pointer position in global screen coordinates (origin at the bottom left of the main screen, y up).
  static Point mouseLocation();
  // Bits of the mouse buttons held down now (1 left, 2 right, 4 middle).
  static uint64_t pressedMouseButtons();
  // The modifier keys held down now.
  static uint64_t currentModifierFlags();

  // Event monitors (EventMonitor.h): a local monitor sees this application's events before they are delivered
  // and answers the event to deliver (the same one, as a rule) or none to drop it; a global monitor sees key
  // and mouse-button presses sent to other applications.
  using LocalMonitorHandler = std::function<const Event*(const Event&)>;
  using GlobalMonitorHandler = std::function<void(const Event&)>;
  static uint64_t addLocalMonitorForEventsMatchingMask(EventMask mask, LocalMonitorHandler handler);
  static uint64_t addGlobalMonitorForEventsMatchingMask(EventMask mask, GlobalMonitorHandler handler);
  static void removeMonitor(uint64_t monitor);
};

}  // namespace ui
