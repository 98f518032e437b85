#include "selection/QVGlobalMonitor.h"

#include <unistd.h>

#include <optional>
#include <set>

#include "platform/ui/Screen.h"
#include "selection/SnipUtil.h"

namespace {

// Adds the values in order up to the first missing one.
void fill(MonitorDict& d, std::initializer_list<std::pair<const char*, std::optional<MonitorValue>>> values) {
  for (const auto& [key, value] : values) {
    if (!value) return;
    d.emplace(key, *value);
  }
}

std::optional<MonitorValue> text(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return MonitorValue(s);
}

// The icon of the process: that of its first window that has one, at 18 points.
std::optional<MonitorValue> iconOf(const std::vector<windowserver::WindowInfo>& windows, int64_t pid) {
  for (const auto& w : windows) {
    if (w.ownerPID != pid) continue;
    const windowserver::Image icon = windowserver::windowIcon(w.windowNumber, 18);
    if (icon.isNull()) continue;
    ui::Image image = ui::Image::imageWithBGRA(icon.data.data(), icon.width, icon.height, static_cast<int>(icon.bytesPerRow));
    image.setSize(ui::Size{18, 18});
    return MonitorValue(image);
  }
  return std::nullopt;
}

}  // namespace

std::vector<MonitorDict> QVGlobalMonitor::monitorList() {
  std::vector<MonitorDict> out;
  for (const windowserver::Screen& s : windowserver::screens()) {
    if (out.size() == 16) break;
    MonitorDict d;
    fill(d, {{kMonitorId, MonitorValue(uint64_t{s.displayID})}, {kMonitorName, text(windowserver::displayProductName(s.displayID))}});
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<MonitorDict> QVGlobalMonitor::applicationList() {
  return applicationList(windowserver::onScreenWindows(), static_cast<int64_t>(getpid()));
}

std::vector<MonitorDict> QVGlobalMonitor::applicationList(const std::vector<windowserver::WindowInfo>& windows,
                                                          int64_t ownPid) {
  static const std::set<std::string> services = {"SystemUIServer", "Window Server", "Main Menu", "Dock"};
  std::vector<MonitorDict> out;
  std::set<int64_t> taken;
  for (const auto& w : windows) {
    if (w.alpha == 0 || w.ownerPID == ownPid || w.ownerName.empty() || services.count(w.ownerName) ||
        taken.count(w.ownerPID))
      continue;
    MonitorDict d;
    fill(d, {{kAppId, MonitorValue(static_cast<uint64_t>(w.ownerPID))}, {kAppName, MonitorValue(w.ownerName)},
             {kAppIcon, iconOf(windows, w.ownerPID)}});
    out.push_back(std::move(d));
    taken.insert(w.ownerPID);
  }
  return out;
}

windowserver::Rect QVGlobalMonitor::monitorFrame(uint32_t displayID) {
  const std::optional<windowserver::Screen> s = windowserver::screenWithDisplayID(displayID);
  if (!s) return {};
  return windowserver::windowServerRectFromRootRect(s->frame);
}

std::vector<MonitorDict> QVGlobalMonitor::windowsForPid(uint32_t pid) {
  return windowsForPid(windowserver::onScreenWindows(), pid, SnipUtil::screenRectFromWindowServerPixels);
}

std::vector<MonitorDict> QVGlobalMonitor::windowsForPid(
    const std::vector<windowserver::WindowInfo>& windows, uint32_t pid,
    const std::function<ui::Rect(const windowserver::Rect&)>& toScreenRect) {
  std::vector<MonitorDict> out;
  for (const auto& w : windows) {
    if (w.ownerPID != static_cast<int64_t>(pid)) continue;
    MonitorDict d;
    fill(d, {{kWinName, text(w.ownerName)}, {kWinNumber, MonitorValue(static_cast<int64_t>(pid))},
             {kWinFrame, MonitorValue(toScreenRect(w.bounds))}});
    out.push_back(std::move(d));
  }
  return out;
}
