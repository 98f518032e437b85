#pragma once
// What the layer asks the X server directly about its own windows: the compositing manager, Shape regions and
// the input focus. Every call is a no-op (or answers none) when Qt does not run on xcb (offscreen tests).
#include <cstdint>
#include <optional>
#include <vector>

namespace ui::x11 {

// A rectangle in X pixels of a window (origin top left, y down).
struct PixelRect {
  int16_t x, y;
  uint16_t width, height;
};

enum class ShapeKind { Bounding, Input };

// Whether the application talks to an X server (the xcb platform).
bool available();
// Whether a compositing manager owns _NET_WM_CM_S<screen> of the default screen.
bool compositorRunning();
// Sets a window's shape to the rectangles; none resets it to the whole window.
void setShape(uint64_t window, ShapeKind kind, const std::optional<std::vector<PixelRect>>& rects);
// The window's current shape rectangles (for tests and checks).
std::vector<PixelRect> shapeRectangles(uint64_t window, ShapeKind kind);
// The window holding the keyboard focus, 0 for none; and setting it (ignored when the window is gone).
uint64_t inputFocus();
void setInputFocus(uint64_t window);
// The focus as the server holds it, PointerRoot (kPointerRoot) included, for giving it back as it was.
constexpr uint64_t kPointerRoot = 1;
uint64_t focusToRestore();
void restoreFocus(uint64_t focus);
// Whether the window still exists and is mapped.
bool isViewable(uint64_t window);
// The top-level windows of the root from bottom to top.
std::vector<uint64_t> stackingOrder();
// An active pointer grab for the window: every press on the display goes to the application, to this window
// wherever none of the application's own windows lies under the pointer (a shaped window takes presses only
// where it is drawn). Answers whether the server granted it; a pop-up of the application replaces it.
bool holdPointer(uint64_t window);
void releasePointer();
void flush();
// The pointer's place in root pixels; false without a display.
bool pointerPixel(int& x, int& y);
// Flushes and waits until the server has handled every request sent so far (one round trip).
void sync();

}  // namespace ui::x11
