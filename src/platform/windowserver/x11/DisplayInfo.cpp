// Display product names from the monitors' EDID, and window icons.
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/windowserver/WindowServer.h"
#include "platform/windowserver/x11/XConnection.h"

namespace windowserver {

using x11::Reply;
using x11::SharedConnection;

std::string edidProductName(const std::vector<uint8_t>& edid) {
  static const uint8_t header[8] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  if (edid.size() < 128 || std::memcmp(edid.data(), header, 8) != 0) return {};
  // Four 18-byte descriptors; a display descriptor starts 00 00 00 <tag>, the name's tag is FC.
  for (size_t at = 54; at + 18 <= 126; at += 18) {
    const uint8_t* d = edid.data() + at;
    if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 0xfc) continue;
    std::string name;
    for (int i = 5; i < 18 && d[i] != 0x0a && d[i] != 0; ++i)
      if (d[i] >= 0x20 && d[i] < 0x7f) name.push_back(static_cast<char>(d[i]));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    return name;
  }
  return {};
}

std::string displayProductName(uint32_t displayID) {
  SharedConnection x;
  if (!x) return {};
  const xcb_atom_t edidAtom = x->atom("EDID");
  if (edidAtom == XCB_ATOM_NONE) return {};
  Reply<xcb_randr_get_output_property_reply_t> r(xcb_randr_get_output_property_reply(
      x->conn(), xcb_randr_get_output_property(x->conn(), displayID, edidAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256, 0, 0),
      nullptr));
  if (!r || r->format != 8) return {};
  const uint8_t* data = xcb_randr_get_output_property_data(r.get());
  const int n = xcb_randr_get_output_property_data_length(r.get());
  if (!data || n <= 0) return {};
  return edidProductName(std::vector<uint8_t>(data, data + n));
}

Image windowIcon(uint32_t windowNumber, int size) {
  SharedConnection x;
  if (!x || windowNumber == 0) return {};
  const xcb_atom_t atom = x->atom("_NET_WM_ICON");
  if (atom == XCB_ATOM_NONE) return {};
  // Icons are CARDINAL arrays: width, height, then width x height ARGB pixels, one icon after the other.
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      x->conn(), xcb_get_property(x->conn(), 0, windowNumber, atom, XCB_ATOM_CARDINAL, 0, 1u << 20), nullptr));
  if (!r || r->format != 32) return {};
  const uint32_t* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
  const size_t n = static_cast<size_t>(xcb_get_property_value_length(r.get())) / 4;
  const uint32_t* best = nullptr;
  uint32_t bw = 0, bh = 0;
  long bestScore = 0;
  for (size_t i = 0; i + 2 <= n;) {
    const uint32_t w = v[i], h = v[i + 1];
    if (w == 0 || h == 0 || w > 4096 || h > 4096 || static_cast<uint64_t>(w) * h > n - i - 2) break;
    // The nearest size, a larger one before a smaller one of the same distance.
    const long d = std::labs(static_cast<long>(w) - size);
    const long score = d * 2 + (static_cast<long>(w) < size ? 1 : 0);
    if (!best || score < bestScore) {
      best = v + i + 2;
      bw = w;
      bh = h;
      bestScore = score;
    }
    i += 2 + static_cast<size_t>(w) * h;
  }
  if (!best) return {};
  Image img;
  img.width = static_cast<int>(bw);
  img.height = static_cast<int>(bh);
  img.bytesPerRow = static_cast<size_t>(bw) * 4;
  img.data.resize(img.bytesPerRow * bh);
  for (size_t p = 0; p < static_cast<size_t>(bw) * bh; ++p) {
    // Straight ARGB to premultiplied BGRA.
    const uint32_t c = best[p];
    const unsigned a = c >> 24;
    uint8_t* d = img.data.data() + 4 * p;
    d[0] = static_cast<uint8_t>((c & 0xff) * a / 255);
    d[1] = static_cast<uint8_t>(((c >> 8) & 0xff) * a / 255);
    d[2] = static_cast<uint8_t>(((c >> 16) & 0xff) * a / 255);
    d[3] = static_cast<uint8_t>(a);
  }
  return img;
}

}  // namespace windowserver
