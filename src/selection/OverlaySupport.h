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
// Makes the window an overlay: placed and stacked by us alone, bypassing the window manager; it takes the
// keyboard while it is key and gives it back when it goes.
void prepareOverlayWindow(ui::Window& window);
// Cuts a rectangle of the window's coordinates out of it: there the window does not exist on the display, so
// the desktop shows and is captured. The zero rectangle restores the whole window.
void cutOut(ui::Window& window, const ui::Rect& hole);
// Shapes the window down to a frame of the given width around the rectangle: the rest of it, the rectangle
// too, does not exist on the display. Without a compositing manager an overlay shows no live desktop of its
// own, so while recording it keeps only the region's border and the live desktop shows everywhere else.
void shapeToBorder(ui::Window& window, const ui::Rect& region, double width);

}  // namespace overlay

