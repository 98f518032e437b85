#include "selection/Screenshot.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "platform/ui/Screen.h"
#include "selection/SnipUtil.h"

namespace {

double mainScale() {
  const std::optional<ui::Screen> main = ui::Screen::mainScreen();
  const double s = main ? main->backingScaleFactor() : 1.0;
  return s > 0 ? s : 1.0;
}

ui::Image wrap(const windowserver::Image& img, double scale) {
  if (img.isNull()) return {};
  return ui::Image::imageWithBGRA(img.data.data(), img.width, img.height, static_cast<int>(img.bytesPerRow), scale);
}

}  // namespace

namespace Screenshot {

ui::Image imageFullScreen() {
  std::optional<windowserver::Rect> all;
  for (const windowserver::Screen& s : windowserver::screens()) {
    const windowserver::Rect f = windowserver::windowServerRectFromRootRect(s.frame);
    if (!all) {
      all = f;
      continue;
    }
    const double x0 = std::min(all->x, f.x), y0 = std::min(all->y, f.y);
    const double x1 = std::max(all->x + all->width, f.x + f.width), y1 = std::max(all->y + all->height, f.y + f.height);
    all = windowserver::Rect{x0, y0, x1 - x0, y1 - y0};
  }
  if (!all) return {};
  return wrap(windowserver::imageOfScreenRect(*all), mainScale());
}

ui::Image imageMainFullScreen() {
  const std::optional<ui::Screen> main = ui::Screen::mainScreen();
  if (!main) return {};
  return imageMainScreenForRect(main->frame());
}

ui::Image imageMainScreenForRect(const ui::Rect& rect) {
  const windowserver::Rect pixels = SnipUtil::windowServerPixelsFromScreenRect(rect);
  return wrap(windowserver::imageOfScreenRect(pixels), SnipUtil::scaleOfWindowServerRect(pixels));
}

ui::Image imageRectangleScreen(const windowserver::Rect& rect, const std::vector<foundation::PlistValue>& exceptWinodws) {
  if (rect.isEmpty()) return {};
  std::unordered_set<uint32_t> except;
  for (const foundation::PlistValue& v : exceptWinodws) {
    if (v.type() == foundation::PlistValue::Type::Integer)
      except.insert(static_cast<uint32_t>(v.toInteger()));
    else if (v.type() == foundation::PlistValue::Type::Real)
      except.insert(static_cast<uint32_t>(static_cast<int64_t>(v.toDouble())));
  }
  std::vector<uint32_t> windows = windowserver::onScreenWindowNumbers();
  windows.erase(std::remove_if(windows.begin(), windows.end(), [&](uint32_t n) { return except.count(n) != 0; }),
                windows.end());
  // Every device pixel of the rectangle, sized in the points it covers.
  return wrap(windowserver::imageOfWindowsOverBackground(rect, windows), SnipUtil::scaleOfWindowServerRect(rect));
}

}  // namespace Screenshot
