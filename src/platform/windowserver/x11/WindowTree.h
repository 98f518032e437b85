#pragma once
// Internals shared by the window list, the window images and the screens.
#include <xcb/xcb.h>

#include <optional>
#include <vector>

#include "platform/windowserver/WindowServer.h"
#include "platform/windowserver/x11/XConnection.h"

namespace windowserver::x11 {

// A child of the root: the frame a window manager made, or the application's window itself.
struct TopLevel {
  xcb_window_t frame = XCB_WINDOW_NONE;
  xcb_window_t client = XCB_WINDOW_NONE;  // the window carrying WM_STATE, else the frame
  bool viewable = false;
  bool overrideRedirect = false;
  bool inputOnly = false;
  int depth = 0;
  int x = 0, y = 0, width = 0, height = 0;  // root pixels, border included
  int border = 0;
};

// All children of the root, top to bottom (client not filled in).
std::vector<TopLevel> topLevels(XConnection& x);
// The viewable, non-override-redirect ones, top to bottom, with their clients.
std::vector<TopLevel> onScreenTopLevels(XConnection& x);
std::vector<TopLevel> onScreenTopLevels(XConnection& x, std::vector<TopLevel> all);
// The top-level holding a window (the client, the frame or any descendant).
std::optional<TopLevel> topLevelOf(XConnection& x, xcb_window_t w);
std::vector<WindowInfo> describe(XConnection& x, const std::vector<TopLevel>& tops, double originX, double originY);

std::vector<Screen> listScreens(XConnection& x);
// The main screen's top-left in root pixels.
Point mainOrigin(XConnection& x);

}  // namespace windowserver::x11
