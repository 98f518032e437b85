// Screens from RandR monitors, and the conversions between the coordinate spaces.
#include <xcb/randr.h>

#include "platform/windowserver/WindowServer.h"
#include "platform/windowserver/x11/WindowTree.h"
#include "platform/windowserver/x11/XConnection.h"

namespace windowserver {

using x11::Reply;
using x11::SharedConnection;

namespace x11 {
namespace {

std::string atomName(xcb_connection_t* c, xcb_atom_t a) {
  Reply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr));
  if (!r) return {};
  return std::string(xcb_get_atom_name_name(r.get()), static_cast<size_t>(xcb_get_atom_name_name_length(r.get())));
}

}  // namespace

std::vector<Screen> listScreens(XConnection& x) {
  std::vector<Screen> list;
  if (x.hasRandr15) {
    Reply<xcb_randr_get_monitors_reply_t> r(
        xcb_randr_get_monitors_reply(x.conn(), xcb_randr_get_monitors(x.conn(), x.root(), 1), nullptr));
    if (r) {
      uint32_t index = 0;
      for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* m = it.data;
        Screen s;
        int nOutputs = xcb_randr_monitor_info_outputs_length(m);
        // A monitor without outputs (made with xrandr --setmonitor) still needs an identifier apart from the rest.
        s.displayID = nOutputs > 0 ? xcb_randr_monitor_info_outputs(m)[0] : 0x80000000u + index;
        s.name = atomName(x.conn(), m->name);
        s.frame = Rect{double(m->x), double(m->y), double(m->width), double(m->height)};
        s.isMain = m->primary != 0;
        list.push_back(std::move(s));
        ++index;
      }
    }
  }
  if (list.empty()) {
    Screen s;
    s.displayID = 1;
    s.name = "screen";
    s.frame = Rect{0, 0, double(x.screen()->width_in_pixels), double(x.screen()->height_in_pixels)};
    list.push_back(s);
  }
  size_t main = list.size();
  for (size_t i = 0; i < list.size() && main == list.size(); ++i)
    if (list[i].isMain) main = i;
  for (size_t i = 0; i < list.size() && main == list.size(); ++i)
    if (list[i].frame.x == 0 && list[i].frame.y == 0) main = i;
  if (main == list.size()) main = 0;
  for (auto& s : list) s.isMain = false;
  list[main].isMain = true;
  if (main != 0) {
    Screen m = list[main];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(main));
    list.insert(list.begin(), m);
  }
  return list;
}

Point mainOrigin(XConnection& x) {
  auto list = listScreens(x);
  return Point{list.front().frame.x, list.front().frame.y};
}

}  // namespace x11

namespace {

Rect mainFrame() {
  auto m = mainScreen();
  return m ? m->frame : Rect{};
}

}  // namespace

bool isAvailable() {
  SharedConnection x;
  return static_cast<bool>(x);
}

std::vector<Screen> screens() {
  SharedConnection x;
  if (!x) return {};
  return x11::listScreens(*x);
}

std::optional<Screen> mainScreen() {
  auto list = screens();
  if (list.empty()) return std::nullopt;
  return list.front();
}

std::optional<Screen> screenWithDisplayID(uint32_t displayID) {
  for (auto& s : screens())
    if (s.displayID == displayID) return s;
  return std::nullopt;
}

Rect windowServerRectFromScreenRect(const Rect& r) {
  Rect main = mainFrame();
  return Rect{r.x, main.height - (r.y + r.height), r.width, r.height};
}

Rect screenRectFromWindowServerRect(const Rect& r) {
  // The flip is its own inverse.
  return windowServerRectFromScreenRect(r);
}

Rect rootRectFromWindowServerRect(const Rect& r) {
  Rect main = mainFrame();
  return Rect{r.x + main.x, r.y + main.y, r.width, r.height};
}

Rect windowServerRectFromRootRect(const Rect& r) {
  Rect main = mainFrame();
  return Rect{r.x - main.x, r.y - main.y, r.width, r.height};
}

}  // namespace windowserver
