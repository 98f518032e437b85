#include "WindowSystem.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace ui::x11 {
namespace {

xcb_connection_t* connection() {
  auto* app = qGuiApp;
  if (!app) return nullptr;
  auto* x = app->nativeInterface<QNativeInterface::QX11Application>();
  return x ? x->connection() : nullptr;
}

xcb_screen_t* defaultScreen(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* r) {
  return Reply<T>(r, &std::free);
}

xcb_shape_sk_t kindOf(ShapeKind k) { return k == ShapeKind::Input ? XCB_SHAPE_SK_INPUT : XCB_SHAPE_SK_BOUNDING; }

}  // namespace

bool available() { return connection() != nullptr; }

bool compositorRunning() {
  xcb_connection_t* c = connection();
  if (!c) return false;
  int screenIndex = 0;
  if (const char* d = std::getenv("DISPLAY")) {
    const std::string s(d);
    if (auto dot = s.rfind('.'); dot != std::string::npos && dot > s.rfind(':')) screenIndex = std::atoi(s.c_str() + dot + 1);
  }
  const std::string name = "_NET_WM_CM_S" + std::to_string(screenIndex);
  auto atom = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, name.size(), name.c_str()), nullptr));
  if (!atom || atom->atom == XCB_ATOM_NONE) return false;
  auto owner = reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
  return owner && owner->owner != XCB_WINDOW_NONE;
}

void setShape(uint64_t window, ShapeKind kind, const std::optional<std::vector<PixelRect>>& rects) {
  xcb_connection_t* c = connection();
  if (!c || !window) return;
  const auto w = static_cast<xcb_window_t>(window);
  if (!rects) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, kindOf(kind), w, 0, 0, XCB_PIXMAP_NONE);
  } else {
    std::vector<xcb_rectangle_t> r;
    r.reserve(rects->size());
    for (const PixelRect& p : *rects) r.push_back({p.x, p.y, p.width, p.height});
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kindOf(kind), XCB_CLIP_ORDERING_UNSORTED, w, 0, 0,
                         static_cast<uint32_t>(r.size()), r.data());
  }
  xcb_flush(c);
}

std::vector<PixelRect> shapeRectangles(uint64_t window, ShapeKind kind) {
  std::vector<PixelRect> out;
  xcb_connection_t* c = connection();
  if (!c || !window) return out;
  auto r = reply(xcb_shape_get_rectangles_reply(
      c, xcb_shape_get_rectangles(c, static_cast<xcb_window_t>(window), kindOf(kind)), nullptr));
  if (!r) return out;
  const xcb_rectangle_t* rs = xcb_shape_get_rectangles_rectangles(r.get());
  const int n = xcb_shape_get_rectangles_rectangles_length(r.get());
  for (int i = 0; i < n; ++i) out.push_back({rs[i].x, rs[i].y, rs[i].width, rs[i].height});
  return out;
}

uint64_t inputFocus() {
  xcb_connection_t* c = connection();
  if (!c) return 0;
  auto r = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (!r || r->focus == XCB_INPUT_FOCUS_POINTER_ROOT) return 0;
  return r->focus;
}

uint64_t focusToRestore() {
  xcb_connection_t* c = connection();
  if (!c) return 0;
  auto r = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return r ? r->focus : 0;
}

void restoreFocus(uint64_t focus) {
  xcb_connection_t* c = connection();
  if (!c || !focus) return;
  if (focus != kPointerRoot && !isViewable(focus)) focus = kPointerRoot;
  xcb_void_cookie_t ck = xcb_set_input_focus_checked(
      c, focus == kPointerRoot ? XCB_INPUT_FOCUS_POINTER_ROOT : XCB_INPUT_FOCUS_PARENT,
      static_cast<xcb_window_t>(focus), XCB_CURRENT_TIME);
  if (xcb_generic_error_t* e = xcb_request_check(c, ck)) std::free(e);
}

bool isViewable(uint64_t window) {
  xcb_connection_t* c = connection();
  if (!c || !window) return false;
  auto r = reply(xcb_get_window_attributes_reply(
      c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window)), nullptr));
  return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

void setInputFocus(uint64_t window) {
  xcb_connection_t* c = connection();
  if (!c || !window) return;
  // A window that went away in the meantime answers an error that nobody needs to see.
  xcb_void_cookie_t ck = xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window),
                                                     XCB_CURRENT_TIME);
  if (xcb_generic_error_t* e = xcb_request_check(c, ck)) std::free(e);
}

std::vector<uint64_t> stackingOrder() {
  std::vector<uint64_t> out;
  xcb_connection_t* c = connection();
  if (!c) return out;
  auto r = reply(xcb_query_tree_reply(c, xcb_query_tree(c, defaultScreen(c)->root), nullptr));
  if (!r) return out;
  const xcb_window_t* kids = xcb_query_tree_children(r.get());
  for (int i = 0, n = xcb_query_tree_children_length(r.get()); i < n; ++i) out.push_back(kids[i]);
  return out;
}

void flush() {
  if (xcb_connection_t* c = connection()) xcb_flush(c);
}

bool pointerPixel(int& x, int& y) {
  xcb_connection_t* c = connection();
  if (!c) return false;
  auto r = reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, defaultScreen(c)->root), nullptr));
  if (!r) return false;
  x = r->root_x;
  y = r->root_y;
  return true;
}

void sync() {
  if (xcb_connection_t* c = connection()) std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace ui::x11

namespace ui::x11 {

bool holdPointer(uint64_t window) {
  xcb_connection_t* c = connection();
  if (!c || !window) return false;
  // Owner events: presses over the application's own windows still reach them; all others go to `window`.
  const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                        XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
  auto r = reply(xcb_grab_pointer_reply(
      c,
      xcb_grab_pointer(c, 1, static_cast<xcb_window_t>(window), mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                       XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
      nullptr));
  return r && r->status == XCB_GRAB_STATUS_SUCCESS;
}

void releasePointer() {
  xcb_connection_t* c = connection();
  if (!c) return;
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  xcb_flush(c);
}

}  // namespace ui::x11
