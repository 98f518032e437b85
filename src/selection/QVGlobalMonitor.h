#pragma once
// Lists of the displays, of the applications that show windows and of one process's windows, each as small
// dictionaries with fixed string keys. A dictionary is built from its values in the keys' order and ends at
// the first missing one: a display without a product name has only "MonitorId", an application without an
// icon no "icon_18", a window without an owner name nothing at all.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/windowserver/WindowServer.h"

inline constexpr const char* kMonitorId = "MonitorId";      // uint64_t: the display identifier
inline constexpr const char* kMonitorName = "MonitorName";  // string: the display's product name
inline constexpr const char* kAppId = "AppId";              // uint64_t: the owning process
inline constexpr const char* kAppName = "AppName";          // string: the window owner's name
inline constexpr const char* kAppIcon = "icon_18";          // image: the application's icon
inline constexpr const char* kWinName = "WinName";          // string: the owner's name, not the title
inline constexpr const char* kWinNumber = "WinNumber";      // int64_t: the process asked for
inline constexpr const char* kWinFrame = "WinFrame";        // rectangle: screen space in points, flipped against the main screen

using MonitorValue = std::variant<uint64_t, int64_t, std::string, ui::Image, ui::Rect>;
using MonitorDict = std::map<std::string, MonitorValue>;

class QVGlobalMonitor {
 public:
  // One entry per active display (16 at the most), the main display first; empty without a display.
  static std::vector<MonitorDict> monitorList();
  // One entry per process with a visible window, in the order of its frontmost window; this process, windows
  // without an owner name, fully transparent windows and the desktop's own services are left out.
  static std::vector<MonitorDict> applicationList();
  // The display's bounds in window-server space (origin top left, y down); the zero rectangle when unknown.
  static windowserver::Rect monitorFrame(uint32_t displayID);
  // One entry per on-screen window of the process, front to back.
  static std::vector<MonitorDict> windowsForPid(uint32_t pid);

  // The rules on given window lists (the calls above read the window server's).
  static std::vector<MonitorDict> applicationList(const std::vector<windowserver::WindowInfo>& windows, int64_t ownPid);
  // toScreenRect: window-server bounds (device pixels) as screen space (points, flipped against the main screen).
  static std::vector<MonitorDict> windowsForPid(const std::vector<windowserver::WindowInfo>& windows, uint32_t pid,
                                                const std::function<ui::Rect(const windowserver::Rect&)>& toScreenRect);
};
