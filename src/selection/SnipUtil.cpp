#include "selection/SnipUtil.h"

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/ui/Screen.h"
#include "platform/windowserver/WindowServer.h"

double SnipUtil::baseScreenHeight(const std::vector<ui::Rect>& screenFrames, const ui::Rect& mainScreenFrame) {
  const ui::Rect* base = nullptr;
  for (const auto& f : screenFrames)
    if (std::trunc(f.origin.x) == 0 && std::trunc(f.origin.y) == 0) base = &f;
  return base ? base->size.height : mainScreenFrame.size.height;
}

double SnipUtil::baseScreenHeight() {
  std::vector<ui::Rect> frames;
  for (const auto& s : ui::Screen::screens()) frames.push_back(s.frame());
  const auto main = ui::Screen::mainScreen();
  return baseScreenHeight(frames, main ? main->frame() : ui::Rect());
}

ui::Rect SnipUtil::cgWindowRectToScreenRect(const ui::Rect& r, double baseHeight) {
  return ui::Rect(r.origin.x, baseHeight - r.size.height - r.origin.y, r.size.width, r.size.height);
}

ui::Rect SnipUtil::screenRectFromWindowServerPixels(const windowserver::Rect& r) {
  const windowserver::Rect root = windowserver::rootRectFromWindowServerRect(r);
  return ui::Screen::rectFromRootPixels(ui::Rect(root.x, root.y, root.width, root.height));
}

windowserver::Rect SnipUtil::windowServerPixelsFromScreenRect(const ui::Rect& r) {
  const ui::Rect root = ui::Screen::rectToRootPixels(r);
  return windowserver::windowServerRectFromRootRect({root.origin.x, root.origin.y, root.size.width, root.size.height});
}

double SnipUtil::scaleOfWindowServerRect(const windowserver::Rect& r) {
  const ui::Rect points = screenRectFromWindowServerPixels(r);
  const double k = points.size.width > 0 ? r.width / points.size.width : 0;
  if (k > 0) return k;
  const auto main = ui::Screen::mainScreen();
  return main && main->backingScaleFactor() > 0 ? main->backingScaleFactor() : 1.0;
}

bool SnipUtil::isPoint(ui::Point p, const ui::Rect& r) {
  return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
         p.y < r.origin.y + r.size.height;
}

double SnipUtil::pointDistance(ui::Point a, ui::Point b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

ui::Rect SnipUtil::uniformRect(const ui::Rect& r) {
  ui::Rect out = r;
  if (out.size.width < 0) {
    out.origin.x += out.size.width;
    out.size.width = -out.size.width;
  }
  if (out.size.height < 0) {
    out.origin.y += out.size.height;
    out.size.height = -out.size.height;
  }
  return out;
}

ui::Image SnipUtil::screenShot(const ui::Rect& frame) {
  const windowserver::Rect r = windowServerPixelsFromScreenRect(frame);
  foundation::consoleLog("screenShot: {{%g, %g}, {%g, %g}}", r.x, r.y, r.width, r.height);
  const windowserver::Image img = windowserver::imageOfWindows(r, windowserver::onScreenWindowNumbers());
  if (img.isNull()) return ui::Image();
  return ui::Image::imageWithBGRA(img.data.data(), img.width, img.height, static_cast<int>(img.bytesPerRow),
                                  scaleOfWindowServerRect(r));
}
