#pragma once
// Pictures of the screen: of all displays, of the main display or a part of it, and of a rectangle of the
// desktop with chosen windows left out. No image where none can be taken.
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/windowserver/WindowServer.h"

namespace Screenshot {

// Everything on all displays, sized in points of the main screen.
ui::Image imageFullScreen();
// The main display, at the size of the main screen's frame.
ui::Image imageMainFullScreen();
// A rectangle of the main display given in screen space (origin bottom left, points), at its size, one image
// pixel per device pixel.
ui::Image imageMainScreenForRect(const ui::Rect& rect);
// A rectangle in window-server space (origin top left, device pixels) of the desktop's background and its
// on-screen windows less those whose numbers are listed (entries that are not numbers are ignored): one image
// pixel per device pixel, sized in the points the rectangle covers; none for an empty rectangle.
ui::Image imageRectangleScreen(const windowserver::Rect& rect, const std::vector<foundation::PlistValue>& exceptWinodws);

}  // namespace Screenshot
