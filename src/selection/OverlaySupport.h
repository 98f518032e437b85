#pragma once
// What the region overlays need of the windowing layer beyond ordinary windows: a full-screen window above
// everything that takes the keyboard, a real hole through it that the screen grab sees through, input that
// passes through it, and whether a compositing manager blends translucent windows.
#include "platform/ui/Geometry.h"

namespace ui {
class Window;
}

namespace overlay {

// Whether translucent windows are blended with what lies behind them (a compositing manager runs).
bool compositorRuns();
// Makes the window an overlay: above ordinary and floating windows, bypassing the window manager, translucent
// where a compositing manager runs.
void prepareOverlayWindow(ui::Window& window);
// Gives the overlay the keyboard (the window manager does not for a window it does not manage).
void takeKeyboard(ui::Window& window);
// Cuts a rectangle of the window's coordinates out of it: there the window does not exist on the display, so
// the desktop shows and is captured. The zero rectangle restores the whole window.
void cutOut(ui::Window& window, const ui::Rect& hole);

}  // namespace overlay

namespace ui {
class View;
}

namespace overlay {
// Turns a view's drawing about its centre (radians, counter-clockwise).
void setRotation(ui::View& view, double radians);
}  // namespace overlay
