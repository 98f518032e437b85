// The on-screen window list: the root's viewable children, top to bottom, described from their client windows.
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <fstream>

#include "platform/windowserver/WindowServer.h"
#include "platform/windowserver/x11/WindowTree.h"
#include "platform/windowserver/x11/XConnection.h"

namespace windowserver {

using x11::Reply;
using x11::SharedConnection;
using x11::XConnection;

namespace x11 {

namespace {

bool hasProperty(XConnection& x, xcb_window_t w, xcb_atom_t prop) {
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(x.conn(), xcb_get_property(x.conn(), 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
  return r && r->type != XCB_ATOM_NONE;
}

// The descendant carrying WM_STATE (the window a window manager manages), searched a few levels deep.
xcb_window_t findClient(XConnection& x, xcb_window_t w, int depth) {
  xcb_atom_t wmState = x.atom("WM_STATE");
  if (wmState == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
  if (hasProperty(x, w, wmState)) return w;
  if (depth == 0) return XCB_WINDOW_NONE;
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.conn(), xcb_query_tree(x.conn(), w), nullptr));
  if (!tree) return XCB_WINDOW_NONE;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  int n = xcb_query_tree_children_length(tree.get());
  for (int i = n - 1; i >= 0; --i) {
    xcb_window_t c = findClient(x, kids[i], depth - 1);
    if (c != XCB_WINDOW_NONE) return c;
  }
  return XCB_WINDOW_NONE;
}

std::string propertyText(const Reply<xcb_get_property_reply_t>& r) {
  if (!r || r->type == XCB_ATOM_NONE || r->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                     static_cast<size_t>(xcb_get_property_value_length(r.get())));
}

std::vector<uint32_t> propertyWords(const Reply<xcb_get_property_reply_t>& r) {
  if (!r || r->type == XCB_ATOM_NONE || r->format != 32) return {};
  const uint32_t* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
  return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

std::string processName(int64_t pid) {
  if (pid <= 0) return {};
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace

std::vector<TopLevel> topLevels(XConnection& x) {
  std::vector<TopLevel> list;
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.conn(), xcb_query_tree(x.conn(), x.root()), nullptr));
  if (!tree) return list;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  int n = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_get_window_attributes_cookie_t> attrs(static_cast<size_t>(n));
  std::vector<xcb_get_geometry_cookie_t> geoms(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    attrs[size_t(i)] = xcb_get_window_attributes(x.conn(), kids[i]);
    geoms[size_t(i)] = xcb_get_geometry(x.conn(), kids[i]);
  }
  // Query order is bottom to top.
  for (int i = 0; i < n; ++i) {
    Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(x.conn(), attrs[size_t(i)], nullptr));
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(x.conn(), geoms[size_t(i)], nullptr));
    if (!a || !g) continue;
    TopLevel t;
    t.frame = kids[i];
    t.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    t.overrideRedirect = a->override_redirect != 0;
    t.inputOnly = a->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
    t.depth = g->depth;
    int b = g->border_width;
    t.border = b;
    t.x = g->x;
    t.y = g->y;
    t.width = g->width + 2 * b;
    t.height = g->height + 2 * b;
    list.push_back(t);
  }
  std::reverse(list.begin(), list.end());
  return list;
}

std::vector<TopLevel> onScreenTopLevels(XConnection& x) { return onScreenTopLevels(x, topLevels(x)); }

std::vector<TopLevel> onScreenTopLevels(XConnection& x, std::vector<TopLevel> list) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const TopLevel& t) { return !t.viewable || t.overrideRedirect || t.inputOnly; }),
             list.end());
  for (auto& t : list) {
    xcb_window_t c = findClient(x, t.frame, 3);
    t.client = c != XCB_WINDOW_NONE ? c : t.frame;
  }
  return list;
}

std::optional<TopLevel> topLevelOf(XConnection& x, xcb_window_t w) {
  xcb_window_t cur = w;
  for (int guard = 0; guard < 64; ++guard) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.conn(), xcb_query_tree(x.conn(), cur), nullptr));
    if (!tree) return std::nullopt;
    if (tree->parent == x.root() || tree->parent == XCB_WINDOW_NONE) break;
    cur = tree->parent;
  }
  if (cur == x.root()) return std::nullopt;
  for (auto& t : topLevels(x)) {
    if (t.frame != cur) continue;
    xcb_window_t c = findClient(x, t.frame, 3);
    t.client = c != XCB_WINDOW_NONE ? c : t.frame;
    return t;
  }
  return std::nullopt;
}

std::vector<WindowInfo> describe(XConnection& x, const std::vector<TopLevel>& tops, double originX, double originY) {
  xcb_connection_t* c = x.conn();
  const xcb_atom_t netName = x.atom("_NET_WM_NAME"), utf8 = x.atom("UTF8_STRING"), netPid = x.atom("_NET_WM_PID"),
                   type = x.atom("_NET_WM_WINDOW_TYPE"), state = x.atom("_NET_WM_STATE"),
                   opacity = x.atom("_NET_WM_WINDOW_OPACITY"), dock = x.atom("_NET_WM_WINDOW_TYPE_DOCK"),
                   above = x.atom("_NET_WM_STATE_ABOVE");
  struct Cookies {
    xcb_get_property_cookie_t netName, name, wmClass, pid, type, state, opacity, frameOpacity;
    xcb_res_query_client_ids_cookie_t res;
  };
  std::vector<Cookies> cookies(tops.size());
  for (size_t i = 0; i < tops.size(); ++i) {
    xcb_window_t w = tops[i].client;
    Cookies& k = cookies[i];
    k.netName = xcb_get_property(c, 0, w, netName, utf8, 0, 1024);
    k.name = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    k.wmClass = xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    k.pid = xcb_get_property(c, 0, w, netPid, XCB_ATOM_CARDINAL, 0, 1);
    k.type = xcb_get_property(c, 0, w, type, XCB_ATOM_ATOM, 0, 32);
    k.state = xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 32);
    k.opacity = xcb_get_property(c, 0, w, opacity, XCB_ATOM_CARDINAL, 0, 1);
    k.frameOpacity = xcb_get_property(c, 0, tops[i].frame, opacity, XCB_ATOM_CARDINAL, 0, 1);
    if (x.hasRes) {
      xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      k.res = xcb_res_query_client_ids(c, 1, &spec);
    }
  }
  std::vector<WindowInfo> infos;
  infos.reserve(tops.size());
  for (size_t i = 0; i < tops.size(); ++i) {
    const TopLevel& t = tops[i];
    Cookies& k = cookies[i];
    auto get = [&](xcb_get_property_cookie_t ck) {
      return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, ck, nullptr));
    };
    auto rNetName = get(k.netName), rName = get(k.name), rClass = get(k.wmClass), rPid = get(k.pid),
         rType = get(k.type), rState = get(k.state), rOpacity = get(k.opacity), rFrameOpacity = get(k.frameOpacity);

    WindowInfo info;
    info.windowNumber = t.client;
    info.isOnscreen = t.viewable;
    info.bounds = Rect{t.x - originX, t.y - originY, double(t.width), double(t.height)};
    info.windowName = propertyText(rNetName);
    if (info.windowName.empty()) info.windowName = propertyText(rName);

    if (x.hasRes) {
      Reply<xcb_res_query_client_ids_reply_t> r(xcb_res_query_client_ids_reply(c, k.res, nullptr));
      if (r) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem; xcb_res_client_id_value_next(&it)) {
          if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
              xcb_res_client_id_value_value_length(it.data) >= 1) {
            info.ownerPID = *xcb_res_client_id_value_value(it.data);
            break;
          }
        }
      }
    }
    if (info.ownerPID == 0) {
      auto pid = propertyWords(rPid);
      if (!pid.empty()) info.ownerPID = pid[0];
    }

    // WM_CLASS holds "instance\0class\0".
    std::string cls = propertyText(rClass);
    size_t nul = cls.find('\0');
    if (nul != std::string::npos) {
      std::string klass = cls.substr(nul + 1);
      klass = klass.substr(0, klass.find('\0'));
      info.ownerName = klass.empty() ? cls.substr(0, nul) : klass;
    }
    if (info.ownerName.empty()) info.ownerName = processName(info.ownerPID);

    for (uint32_t a : propertyWords(rType))
      if (a == dock) info.layer = kDockWindowLayer;
    if (info.layer == kNormalWindowLayer)
      for (uint32_t a : propertyWords(rState))
        if (a == above) info.layer = kFloatingWindowLayer;

    auto op = propertyWords(rOpacity);
    if (op.empty()) op = propertyWords(rFrameOpacity);
    if (!op.empty()) info.alpha = double(op[0]) / 4294967295.0;
    infos.push_back(std::move(info));
  }
  return infos;
}

}  // namespace x11

std::vector<WindowInfo> onScreenWindows() {
  SharedConnection x;
  if (!x) return {};
  auto tops = x11::onScreenTopLevels(*x);
  Point o = x11::mainOrigin(*x);
  return x11::describe(*x, tops, o.x, o.y);
}

std::vector<uint32_t> onScreenWindowNumbers() {
  SharedConnection x;
  if (!x) return {};
  std::vector<uint32_t> numbers;
  for (auto& t : x11::onScreenTopLevels(*x)) numbers.push_back(t.client);
  return numbers;
}

std::optional<WindowInfo> windowInfo(uint32_t windowNumber) {
  SharedConnection x;
  if (!x || windowNumber == 0) return std::nullopt;
  auto t = x11::topLevelOf(*x, windowNumber);
  if (!t) return std::nullopt;
  Point o = x11::mainOrigin(*x);
  auto infos = x11::describe(*x, {*t}, o.x, o.y);
  if (infos.empty()) return std::nullopt;
  return infos.front();
}

foundation::PlistDict toDictionary(const WindowInfo& info) {
  foundation::PlistDict bounds{{"X", info.bounds.x},
                               {"Y", info.bounds.y},
                               {"Width", info.bounds.width},
                               {"Height", info.bounds.height}};
  foundation::PlistDict d{{kCGWindowNumber, int64_t{info.windowNumber}},
                          {kCGWindowOwnerPID, info.ownerPID},
                          {kCGWindowLayer, int64_t{info.layer}},
                          {kCGWindowAlpha, info.alpha},
                          {kCGWindowIsOnscreen, info.isOnscreen},
                          {kCGWindowBounds, std::move(bounds)}};
  if (!info.ownerName.empty()) d.emplace(kCGWindowOwnerName, info.ownerName);
  if (!info.windowName.empty()) d.emplace(kCGWindowName, info.windowName);
  return d;
}

foundation::PlistArray toDictionaries(const std::vector<WindowInfo>& infos) {
  foundation::PlistArray a;
  a.reserve(infos.size());
  for (auto& i : infos) a.emplace_back(toDictionary(i));
  return a;
}

}  // namespace windowserver
