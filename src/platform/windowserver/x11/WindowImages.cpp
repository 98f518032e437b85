// Images of a screen rectangle and of a list of windows.
#include <xcb/composite.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "platform/windowserver/WindowServer.h"
#include "platform/windowserver/x11/WindowTree.h"
#include "platform/windowserver/x11/XConnection.h"

namespace windowserver {

using x11::SharedConnection;
using x11::TopLevel;
using x11::XConnection;

uint32_t Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  uint32_t p;
  std::memcpy(&p, data.data() + bytesPerRow * static_cast<size_t>(y) + 4 * static_cast<size_t>(x), 4);
  return p;
}

namespace {

struct IRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

IRect intersect(const IRect& a, const IRect& b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return IRect{x0, y0, x1 - x0, y1 - y0};
}

// a minus b, as up to four rectangles.
void subtract(const IRect& a, const IRect& b, std::vector<IRect>& out) {
  IRect i = intersect(a, b);
  if (i.empty()) {
    out.push_back(a);
    return;
  }
  if (i.y > a.y) out.push_back(IRect{a.x, a.y, a.w, i.y - a.y});
  if (i.y + i.h < a.y + a.h) out.push_back(IRect{a.x, i.y + i.h, a.w, a.y + a.h - (i.y + i.h)});
  if (i.x > a.x) out.push_back(IRect{a.x, i.y, i.x - a.x, i.h});
  if (i.x + i.w < a.x + a.w) out.push_back(IRect{i.x + i.w, i.y, a.x + a.w - (i.x + i.w), i.h});
}

// The target rectangle in root pixels, rounded to whole pixels.
IRect rootTarget(XConnection& x, const Rect& r) {
  Point o = x11::mainOrigin(x);
  return IRect{static_cast<int>(std::lround(r.x + o.x)), static_cast<int>(std::lround(r.y + o.y)),
               static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
}

Image blankImage(const IRect& t) {
  Image img;
  if (t.empty() || t.w > 32767 || t.h > 32767) return img;
  img.width = t.w;
  img.height = t.h;
  img.bytesPerRow = static_cast<size_t>(t.w) * 4;
  img.data.assign(img.bytesPerRow * static_cast<size_t>(t.h), 0);
  return img;
}

uint8_t* at(Image& img, const IRect& t, int rootX, int rootY) {
  return img.data.data() + img.bytesPerRow * static_cast<size_t>(rootY - t.y) + 4 * static_cast<size_t>(rootX - t.x);
}

// Reads part of the root (already inside it) into the image.
bool readRoot(XConnection& x, Image& img, const IRect& t, const IRect& part) {
  x11::ShmSegment* seg = x.scratchSegment(static_cast<size_t>(part.w) * part.h * 4);
  return x.readImage(x.root(), part.x, part.y, part.w, part.h, at(img, t, part.x, part.y), img.bytesPerRow, true,
                     seg) != 0;
}

// Premultiplied "over".
void blendOver(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src + srcStride * static_cast<size_t>(y);
    uint8_t* d = dst + dstStride * static_cast<size_t>(y);
    for (int i = 0; i < w * 4; i += 4) {
      unsigned a = s[i + 3];
      if (a == 255) {
        std::memcpy(d + i, s + i, 4);
      } else if (a != 0) {
        for (int c = 0; c < 4; ++c) d[i + c] = static_cast<uint8_t>(s[i + c] + (d[i + c] * (255 - a) + 127) / 255);
      }
    }
  }
}

// The window's own pixels from its Composite pixmap; false when it is not redirected.
bool drawFromPixmap(XConnection& x, const TopLevel& t, Image& img, const IRect& target, const IRect& part) {
  if (!x.hasComposite) return false;
  xcb_pixmap_t pixmap = xcb_generate_id(x.conn());
  xcb_generic_error_t* err =
      xcb_request_check(x.conn(), xcb_composite_name_window_pixmap_checked(x.conn(), t.frame, pixmap));
  if (err) {
    std::free(err);
    return false;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(part.w) * part.h * 4);
  x11::ShmSegment* seg = x.scratchSegment(pixels.size());
  int depth = x.readImage(pixmap, part.x - t.x, part.y - t.y, part.w, part.h, pixels.data(),
                          static_cast<size_t>(part.w) * 4, false, seg);
  xcb_free_pixmap(x.conn(), pixmap);
  if (depth == 0) return false;
  uint8_t* dst = at(img, target, part.x, part.y);
  if (depth == 32)
    blendOver(pixels.data(), static_cast<size_t>(part.w) * 4, dst, img.bytesPerRow, part.w, part.h);
  else
    x11::copyPixels(pixels.data(), static_cast<size_t>(part.w) * 4, dst, img.bytesPerRow, part.w, part.h, true);
  return true;
}

}  // namespace

Image imageOfScreenRect(const Rect& rect) {
  SharedConnection x;
  if (!x) return {};
  IRect t = rootTarget(*x, rect);
  Image img = blankImage(t);
  if (img.isNull()) return img;
  IRect part = intersect(t, IRect{0, 0, x->screen()->width_in_pixels, x->screen()->height_in_pixels});
  if (!part.empty() && !readRoot(*x, img, t, part)) return {};
  return img;
}

namespace {

// Where a window draws on the root: its bounding shape (the whole window when it has none), in root pixels.
std::vector<IRect> boundingShape(XConnection& x, const TopLevel& t) {
  const IRect whole{t.x, t.y, t.width, t.height};
  xcb_shape_get_rectangles_reply_t* r = xcb_shape_get_rectangles_reply(
      x.conn(), xcb_shape_get_rectangles(x.conn(), t.frame, XCB_SHAPE_SK_BOUNDING), nullptr);
  if (!r) return {whole};
  std::vector<IRect> out;
  const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r);
  // Shape rectangles are measured from the window's origin inside its border.
  for (int i = 0, n = xcb_shape_get_rectangles_rectangles_length(r); i < n; ++i)
    out.push_back(intersect(whole, IRect{t.x + t.border + rects[i].x, t.y + t.border + rects[i].y, rects[i].width,
                                         rects[i].height}));
  std::free(r);
  return out;
}

}  // namespace

Image imageOfWindows(const Rect& rect, const std::vector<uint32_t>& windowNumbers) {
  SharedConnection x;
  if (!x) return {};
  IRect target = rootTarget(*x, rect);
  Image img = blankImage(target);
  if (img.isNull()) return img;
  IRect rootArea{0, 0, x->screen()->width_in_pixels, x->screen()->height_in_pixels};

  std::unordered_set<uint32_t> wanted(windowNumbers.begin(), windowNumbers.end());
  // Every viewable top-level hides what lies below it, override-redirect ones included.
  std::vector<TopLevel> all = x11::topLevels(*x);
  std::vector<TopLevel> shown = x11::onScreenTopLevels(*x, all);
  // Back to front, so the front windows are drawn last.
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    const TopLevel& t = *it;
    if (!wanted.count(t.client) && !wanted.count(t.frame)) continue;
    IRect part = intersect(intersect(target, IRect{t.x, t.y, t.width, t.height}), rootArea);
    if (part.empty()) continue;
    if (drawFromPixmap(*x, t, img, target, part)) continue;
    // Not redirected: its visible parts are on the screen.
    std::vector<IRect> visible{part};
    for (const TopLevel& above : all) {
      if (above.frame == t.frame) break;
      if (!above.viewable || above.inputOnly) continue;
      // A shaped window hides only what it draws: an overlay with the region cut out hides nothing there.
      for (const IRect& drawn : boundingShape(*x, above)) {
        if (drawn.empty()) continue;
        std::vector<IRect> next;
        for (const IRect& v : visible) subtract(v, drawn, next);
        visible.swap(next);
      }
    }
    for (const IRect& v : visible)
      if (!v.empty()) readRoot(*x, img, target, v);
  }
  return img;
}

}  // namespace windowserver
