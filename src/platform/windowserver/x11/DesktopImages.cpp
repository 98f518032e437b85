// Pictures of the desktop with only some of its windows: the background, then those windows over it.
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/windowserver/WindowServer.h"
#include "platform/windowserver/x11/WindowTree.h"
#include "platform/windowserver/x11/XConnection.h"

namespace windowserver {

using x11::SharedConnection;
using x11::TopLevel;
using x11::XConnection;

namespace {

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

Box meet(const Box& a, const Box& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return Box{x0, y0, x1 - x0, y1 - y0};
}

void cut(const Box& a, const Box& b, std::vector<Box>& out) {
  const Box i = meet(a, b);
  if (i.empty()) {
    out.push_back(a);
    return;
  }
  if (i.y > a.y) out.push_back(Box{a.x, a.y, a.w, i.y - a.y});
  if (i.y + i.h < a.y + a.h) out.push_back(Box{a.x, i.y + i.h, a.w, a.y + a.h - (i.y + i.h)});
  if (i.x > a.x) out.push_back(Box{a.x, i.y, i.x - a.x, i.h});
  if (i.x + i.w < a.x + a.w) out.push_back(Box{i.x + i.w, i.y, a.x + a.w - (i.x + i.w), i.h});
}

uint8_t* pixelAt(Image& img, const Box& t, int rootX, int rootY) {
  return img.data.data() + img.bytesPerRow * static_cast<size_t>(rootY - t.y) + 4 * static_cast<size_t>(rootX - t.x);
}

// The wallpaper pixmap that desktop setters publish on the root, if any.
xcb_pixmap_t rootPixmap(XConnection& x) {
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID"}) {
    const xcb_atom_t a = x.atom(name);
    if (a == XCB_ATOM_NONE) continue;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        x.conn(), xcb_get_property(x.conn(), 0, x.root(), a, XCB_ATOM_PIXMAP, 0, 1), nullptr);
    if (!r) continue;
    xcb_pixmap_t p = XCB_PIXMAP_NONE;
    if (r->format == 32 && xcb_get_property_value_length(r) >= 4) std::memcpy(&p, xcb_get_property_value(r), 4);
    std::free(r);
    if (p != XCB_PIXMAP_NONE) return p;
  }
  return XCB_PIXMAP_NONE;
}

// Tiles the wallpaper over the whole target; false when it cannot be read.
bool drawWallpaper(XConnection& x, xcb_pixmap_t pixmap, Image& img, const Box& t) {
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x.conn(), xcb_get_geometry(x.conn(), pixmap), nullptr);
  if (!g) return false;
  const int pw = g->width, ph = g->height;
  std::free(g);
  if (pw <= 0 || ph <= 0) return false;
  // The part of the tile under the target: wallpapers are drawn from the root's origin.
  std::vector<uint8_t> tile(static_cast<size_t>(pw) * ph * 4);
  if (x.readImage(pixmap, 0, 0, pw, ph, tile.data(), static_cast<size_t>(pw) * 4, true, nullptr) == 0) return false;
  for (int y = 0; y < t.h; ++y) {
    const uint8_t* row = tile.data() + static_cast<size_t>(pw) * 4 * static_cast<size_t>((((t.y + y) % ph) + ph) % ph);
    uint8_t* d = img.data.data() + img.bytesPerRow * static_cast<size_t>(y);
    for (int i = 0; i < t.w; ++i) std::memcpy(d + 4 * i, row + 4 * ((((t.x + i) % pw) + pw) % pw), 4);
  }
  return true;
}

// Without a wallpaper: the screen where no window lies is the background; where windows lie it is taken to
// be the colour the bare parts show most.
void drawBareRoot(XConnection& x, Image& img, const Box& t) {
  const Box rootArea{0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels};
  std::vector<Box> bare{meet(t, rootArea)};
  for (const TopLevel& top : x11::topLevels(x)) {
    if (!top.viewable || top.inputOnly) continue;
    std::vector<Box> next;
    for (const Box& b : bare) cut(b, Box{top.x, top.y, top.width, top.height}, next);
    bare.swap(next);
  }
  std::unordered_map<uint32_t, size_t> counts;
  for (const Box& b : bare) {
    if (b.empty()) continue;
    x11::ShmSegment* seg = x.scratchSegment(static_cast<size_t>(b.w) * b.h * 4);
    if (x.readImage(x.root(), b.x, b.y, b.w, b.h, pixelAt(img, t, b.x, b.y), img.bytesPerRow, true, seg) == 0) continue;
    // A sparse sample is enough to find the background's colour.
    const int step = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(b.w) * b.h / 4096)));
    for (int y = b.y; y < b.y + b.h; y += step)
      for (int i = b.x; i < b.x + b.w; i += step) {
        uint32_t p;
        std::memcpy(&p, pixelAt(img, t, i, y), 4);
        ++counts[p];
      }
  }
  uint32_t fill = 0xff808080;
  size_t best = 0;
  for (const auto& [p, n] : counts)
    if (n > best) {
      best = n;
      fill = p;
    }
  // Everything not read yet (alpha still 0) takes the fill.
  for (int y = 0; y < t.h; ++y) {
    uint8_t* d = img.data.data() + img.bytesPerRow * static_cast<size_t>(y);
    for (int i = 0; i < t.w; ++i)
      if (d[4 * i + 3] == 0) std::memcpy(d + 4 * i, &fill, 4);
  }
}

}  // namespace

Image imageOfWindowsOverBackground(const Rect& rect, const std::vector<uint32_t>& windowNumbers) {
  Image out;
  {
    SharedConnection x;
    if (!x) return {};
    const Point o = x11::mainOrigin(*x);
    const Box t{static_cast<int>(std::lround(rect.x + o.x)), static_cast<int>(std::lround(rect.y + o.y)),
                static_cast<int>(std::lround(rect.width)), static_cast<int>(std::lround(rect.height))};
    if (t.empty() || t.w > 32767 || t.h > 32767) return {};
    out.width = t.w;
    out.height = t.h;
    out.bytesPerRow = static_cast<size_t>(t.w) * 4;
    out.data.assign(out.bytesPerRow * static_cast<size_t>(t.h), 0);
    const xcb_pixmap_t wallpaper = rootPixmap(*x);
    if (wallpaper == XCB_PIXMAP_NONE || !drawWallpaper(*x, wallpaper, out, t)) drawBareRoot(*x, out, t);
  }
  // The windows, each from its own image, over the background (premultiplied "over").
  const Image windows = imageOfWindows(rect, windowNumbers);
  if (windows.width != out.width || windows.height != out.height) return out;
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* s = windows.data.data() + windows.bytesPerRow * static_cast<size_t>(y);
    uint8_t* d = out.data.data() + out.bytesPerRow * static_cast<size_t>(y);
    for (int i = 0; i < out.width * 4; i += 4) {
      const unsigned a = s[i + 3];
      if (a == 255) {
        std::memcpy(d + i, s + i, 4);
      } else if (a != 0) {
        for (int c = 0; c < 4; ++c) d[i + c] = static_cast<uint8_t>(s[i + c] + (d[i + c] * (255 - a) + 127) / 255);
      }
    }
  }
  return out;
}

}  // namespace windowserver
