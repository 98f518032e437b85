// The cursor image (XFixes) and the pointer position.
#include <xcb/xfixes.h>

#include "platform/windowserver/WindowServer.h"
#include "platform/windowserver/x11/WindowTree.h"
#include "platform/windowserver/x11/XConnection.h"

namespace windowserver {

using x11::Reply;
using x11::SharedConnection;

std::optional<CursorImage> cursorImage() {
  SharedConnection x;
  if (!x || !x->hasXfixes) return std::nullopt;
  Reply<xcb_xfixes_get_cursor_image_reply_t> r(
      xcb_xfixes_get_cursor_image_reply(x->conn(), xcb_xfixes_get_cursor_image(x->conn()), nullptr));
  if (!r) return std::nullopt;
  CursorImage c;
  c.width = r->width;
  c.height = r->height;
  c.xhot = r->xhot;
  c.yhot = r->yhot;
  c.serial = r->cursor_serial;
  Point o = x11::mainOrigin(*x);
  c.location = Point{r->x - o.x, r->y - o.y};
  const uint32_t* px = xcb_xfixes_get_cursor_image_cursor_image(r.get());
  int n = xcb_xfixes_get_cursor_image_cursor_image_length(r.get());
  if (n < c.width * c.height) return std::nullopt;
  c.pixels.assign(px, px + static_cast<size_t>(c.width) * c.height);
  return c;
}

std::optional<Point> pointerLocation() {
  SharedConnection x;
  if (!x) return std::nullopt;
  Reply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(x->conn(), xcb_query_pointer(x->conn(), x->root()), nullptr));
  if (!r) return std::nullopt;
  Point o = x11::mainOrigin(*x);
  return Point{r->root_x - o.x, r->root_y - o.y};
}

}  // namespace windowserver
